// The text layer of a slide on the 1920 × 1080 canvas, one layout per kind.
import { memo, useId } from "react";
import type { Slide, SlideText } from "../content/model";
import { countdownRemaining, fitBilingualSong, fitScriptureFontSize, fitSongFontSize, formatMinSec } from "./fitting";
import "./render.css";

export interface SlideViewProps {
  slide: Slide;
  now: number;
  programAt: number;
}

function SlideViewImpl({ slide, now, programAt }: SlideViewProps) {
  switch (slide.kind) {
    case "countdown":
      return <CountdownView slide={slide} now={now} programAt={programAt} />;
    case "announcement":
      return <AnnouncementView slide={slide} />;
    case "scripture":
      return <ScriptureView slide={slide} />;
    default:
      return <SongView slide={slide} />;
  }
}

/**
 * Re-draws only when the slide changes, or, for a countdown, when its shown
 * second changes: the output clocks tick twice a second and most slides do
 * not depend on time at all.
 */
export const SlideView = memo(SlideViewImpl, (before, after) => {
  if (before.slide !== after.slide && JSON.stringify(before.slide) !== JSON.stringify(after.slide)) return false;
  if (after.slide.kind !== "countdown") return true;
  return (
    countdownRemaining(before.slide, before.now, before.programAt) ===
    countdownRemaining(after.slide, after.now, after.programAt)
  );
});

const songLine = (line: string, index: number) => (
  // An empty entry keeps its line's height, as the fitter counted it.
  <div key={index}>{line === "" ? "\u00a0" : line}</div>
);

/** A song slide and its translation, laid out as scripture's two versions are. */
function BilingualSongView({ slide, second }: { slide: Slide; second: string[] }) {
  const layout = slide.dualLayout ?? "stacked";
  const { size, secondSize } = fitBilingualSong(slide.text.lines, second, layout);
  return (
    <div className={`slide-layer slide-song slide-song-bilingual is-${layout}`} data-layout={`song-${layout}`}>
      <div className="slide-song-text" lang={slide.text.lang} style={{ fontSize: size }} data-language="first">
        {slide.text.lines.map(songLine)}
      </div>
      {layout === "stacked" ? <div className="slide-song-divider" /> : null}
      <div className="slide-song-text slide-song-second" lang={slide.secondary?.lang} style={{ fontSize: secondSize }} data-language="second">
        {second.map(songLine)}
      </div>
    </div>
  );
}

function SongView({ slide }: { slide: Slide }) {
  const second = slide.secondary?.lines;
  if (second && second.some((line) => line.trim() !== "")) return <BilingualSongView slide={slide} second={second} />;
  const lines = slide.text.lines;
  const size = fitSongFontSize(lines, 1600, 820);
  return (
    <div className="slide-layer slide-song" data-layout="song">
      <div className="slide-song-text" lang={slide.text.lang} style={{ fontSize: size }}>
        {lines.map(songLine)}
      </div>
    </div>
  );
}

function AnnouncementView({ slide }: { slide: Slide }) {
  return (
    <div className="slide-layer slide-announcement" data-layout="announcement">
      {slide.title ? <h1 className="slide-announcement-title">{slide.title}</h1> : null}
      <div className="slide-announcement-rule" />
      <div className="slide-announcement-lines">
        {slide.text.lines.map((line, index) => (
          <div key={index}>{line}</div>
        ))}
      </div>
    </div>
  );
}

const joined = (block: SlideText) => block.lines.join(" ");

function ScriptureView({ slide }: { slide: Slide }) {
  const primary = slide.text;
  const secondary = slide.secondary && slide.secondary.lines.length > 0 ? slide.secondary : null;

  if (!secondary) {
    const size = fitScriptureFontSize(primary, 1560, 680, 84);
    return (
      <div className="slide-layer scripture-single" data-layout="scripture-single">
        <p className="scripture-paragraph" style={{ fontSize: size }}>
          {joined(primary)}
        </p>
        <div className="scripture-single-reference">
          <span className="scripture-short-rule" />
          <span>{primary.reference}</span>
          {primary.version ? <span className="scripture-pill">{primary.version}</span> : null}
          <span className="scripture-short-rule" />
        </div>
      </div>
    );
  }

  if (slide.dualLayout === "split") {
    const size = Math.min(fitScriptureFontSize(primary, 760, 700, 72), fitScriptureFontSize(secondary, 760, 700, 72));
    return (
      <div className="slide-layer scripture-split" data-layout="scripture-split">
        {[primary, secondary].map((block, index) => (
          <div className="scripture-column" key={index}>
            <div className="scripture-column-header">
              {block.version ? <span className="scripture-pill">{block.version}</span> : null}
              <span className="scripture-column-reference">{block.reference}</span>
            </div>
            <p className="scripture-paragraph" style={{ fontSize: size }}>
              {joined(block)}
            </p>
          </div>
        ))}
      </div>
    );
  }

  const size = Math.min(fitScriptureFontSize(primary, 1560, 380, 64), fitScriptureFontSize(secondary, 1560, 380, 64));
  const caption = `${primary.reference ?? ""} · ${primary.version ?? ""} / ${secondary.version ?? ""}`;
  return (
    <div className="slide-layer scripture-stacked" data-layout="scripture-stacked">
      <p className="scripture-paragraph" style={{ fontSize: size }}>
        {joined(primary)}
      </p>
      <div className="scripture-divider">
        <span className="scripture-hairline" />
        <span className="scripture-divider-caption">{caption}</span>
        <span className="scripture-hairline" />
      </div>
      <p className="scripture-paragraph scripture-secondary" style={{ fontSize: size * 0.92 }}>
        {joined(secondary)}
      </p>
    </div>
  );
}

const RING_RADIUS = 300;
const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

function CountdownView({ slide, now, programAt }: SlideViewProps) {
  const gradientId = `countdown-gradient-${useId().replace(/[^\w-]/g, "")}`;
  const remaining = countdownRemaining(slide, now, programAt);
  const elapsedFraction = 1 - remaining / Math.max(1, slide.countdownSec ?? 1);
  return (
    <div className="slide-layer slide-countdown" data-layout="countdown">
      {slide.title ? <div className="countdown-title">{slide.title}</div> : null}
      <div className="countdown-dial">
        <svg className="countdown-ring" viewBox="0 0 680 680" width={680} height={680} aria-hidden="true">
          <defs>
            <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="0">
              <stop offset="0" stopColor="#7c5cff" />
              <stop offset="1" stopColor="#22d3ee" />
            </linearGradient>
          </defs>
          <circle className="countdown-track" cx={340} cy={340} r={RING_RADIUS} fill="none" strokeWidth={10} />
          <circle
            className="countdown-progress"
            cx={340}
            cy={340}
            r={RING_RADIUS}
            fill="none"
            stroke={`url(#${gradientId})`}
            strokeWidth={10}
            strokeLinecap="round"
            strokeDasharray={RING_CIRCUMFERENCE}
            strokeDashoffset={RING_CIRCUMFERENCE * elapsedFraction}
          />
        </svg>
        <div className="countdown-number">{formatMinSec(remaining)}</div>
      </div>
    </div>
  );
}
