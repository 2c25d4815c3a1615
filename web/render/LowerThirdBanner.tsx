import { memo } from "react";
import type { Slide } from "../content/model";
import { bannerText, SONG_SECOND_FACTOR } from "./fitting";
import { sectionColor } from "./sectionColors";
import "./render.css";

export interface LowerThirdBannerProps {
  slide: Slide;
  chroma?: boolean;
}

/** The bottom band the streaming outputs show; a countdown has no band form. */
export const LowerThirdBanner = memo(function LowerThirdBanner({ slide, chroma = false }: LowerThirdBannerProps) {
  const text = bannerText(slide);
  if (!text) return null;
  const isScripture = slide.kind === "scripture";
  const accent = sectionColor(slide.section);
  const versions =
    isScripture && slide.text.version
      ? `· ${slide.text.version}${slide.secondary?.version ? ` / ${slide.secondary.version}` : ""}`
      : null;

  return (
    <div className={chroma ? "banner is-chroma" : "banner"} data-layout="banner">
      <div className="banner-accent" style={{ background: `linear-gradient(180deg, ${accent}, #7c5cff)` }} />
      {text.heading ? (
        <div className="banner-heading">
          <span className="banner-dot" style={{ background: accent }} />
          <span>{text.heading}</span>
          {versions ? <span className="banner-versions">{versions}</span> : null}
        </div>
      ) : null}
      <div className={isScripture ? "banner-body is-scripture" : "banner-body"} lang={slide.text.lang} style={{ fontSize: text.size }}>
        {text.bodyLines.map((line, index) => (
          <div key={index}>{line}</div>
        ))}
      </div>
      {text.secondLines && text.secondLines.length > 0 ? (
        <div className="banner-second banner-second-lines" lang={slide.secondary?.lang} style={{ fontSize: text.size * SONG_SECOND_FACTOR }}>
          {text.secondLines.map((line, index) => (
            <div key={index}>{line}</div>
          ))}
        </div>
      ) : null}
      {text.secondLine !== null ? (
        <div className={isScripture ? "banner-second is-scripture" : "banner-second"} style={{ fontSize: text.size * 0.85 }}>
          {text.secondLine}
        </div>
      ) : null}
    </div>
  );
});
