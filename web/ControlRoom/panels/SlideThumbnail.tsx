// A still 16:9 picture of one slide, for the "Suivant" preview, the slide
// grid and the paste preview.
import { memo } from "react";
import type { Background, Slide } from "../../content/model";
import { BackgroundView } from "../../render/BackgroundView";
import { PreviewFrame } from "../../render/PreviewFrame";
import { SlideView } from "../../render/SlideView";

export interface SlideThumbnailProps {
  slide: Slide;
  /** Drawn when the slide has no background of its own. */
  fallback: Background;
}

function SlideThumbnailImpl({ slide, fallback }: SlideThumbnailProps) {
  return (
    <PreviewFrame className="cr-slide-thumbnail">
      <BackgroundView background={slide.background ?? fallback} still />
      {/* Time 0 on both clocks: a countdown shows its full duration. */}
      <SlideView slide={slide} now={0} programAt={0} />
    </PreviewFrame>
  );
}

const sameRecord = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

/** Grids hand in fresh but equal records on every store change; only a changed slide or fallback draws again. */
export const SlideThumbnail = memo(SlideThumbnailImpl, (before, after) => sameRecord(before.slide, after.slide) && sameRecord(before.fallback, after.fallback));
