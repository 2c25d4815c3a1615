// A background over the whole canvas: animated on the outputs, still in
// thumbnails and phone previews so grids of slides stay cheap.
import { memo, type CSSProperties } from "react";
import { DefaultBackgroundDim, type Background } from "../content/model";
import {
  BLOB_BLEED,
  VIGNETTE,
  driftKeyframes,
  driftSteps,
  presetFor,
  softBlobGradient,
  stillPresetBackground,
  type BackgroundPreset,
} from "./backgroundPresets";
import { resolveMediaUrl } from "./resolveMediaUrl";
import "./render.css";

export interface BackgroundViewProps {
  background: Background;
  still?: boolean;
}

// Grain as a still tile drawn with plain alpha: black and white specks whose
// alpha grows with the noise's distance from mid-grey, so it darkens and
// lightens about as the overlay blend did, without re-blending every frame.
const GRAIN_TILE =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='160' height='160'%3E%3Cfilter id='n' x='0' y='0' width='100%25' height='100%25' color-interpolation-filters='sRGB'%3E%3CfeTurbulence type='fractalNoise' baseFrequency='0.9' numOctaves='2' stitchTiles='stitch'/%3E%3CfeColorMatrix values='1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0'/%3E%3CfeComponentTransfer%3E%3CfeFuncR type='discrete' tableValues='0 1'/%3E%3CfeFuncG type='discrete' tableValues='0 1'/%3E%3CfeFuncB type='discrete' tableValues='0 1'/%3E%3CfeFuncA type='table' tableValues='0.12 0 0.12'/%3E%3C/feComponentTransfer%3E%3C/filter%3E%3Crect width='100%25' height='100%25' filter='url(%23n)'/%3E%3C/svg%3E\")";

/** Blob placement on the canvas: top-left corner and diameter. */
const BLOB_PLACES = [
  { size: 1300, left: -250, top: -350, passSeconds: 24, reversed: false },
  { size: 1100, left: 950, top: 250, passSeconds: 38, reversed: true },
  { size: 900, left: 350, top: 500, passSeconds: 24, reversed: false },
] as const;

const DRIFT_KEYFRAMES = driftKeyframes();

function DimLayer({ dim }: { dim: number | undefined }) {
  return <div className="background-dim" style={{ opacity: dim ?? DefaultBackgroundDim }} />;
}

/**
 * The moving form. Without a GPU every frame is composited in software, so
 * the blobs are pre-softened gradients on layers that only move (transform),
 * and the vignette and grain share one still layer over them.
 */
function AnimatedPreset({ preset }: { preset: BackgroundPreset }) {
  return (
    <div className="background-fill" style={{ background: preset.base }} data-background="preset-animated">
      <style href="corvela-background-drift" precedence="default">
        {DRIFT_KEYFRAMES}
      </style>
      {BLOB_PLACES.map((place, index) => {
        const box: CSSProperties = {
          width: place.size,
          height: place.size,
          left: place.left,
          top: place.top,
          animationDuration: `${place.passSeconds}s`,
          animationTimingFunction: driftSteps(place.passSeconds),
        };
        return (
          <div key={index} className={place.reversed ? "background-blob is-reversed" : "background-blob"} style={box}>
            <div className="background-blob-glow" style={{ inset: -BLOB_BLEED, background: softBlobGradient(preset.blobs[index], place.size) }} />
          </div>
        );
      })}
      <div className="background-finish" style={{ backgroundImage: `${GRAIN_TILE}, ${VIGNETTE}` }} />
    </div>
  );
}

export const BackgroundView = memo(function BackgroundView({ background, still = false }: BackgroundViewProps) {
  switch (background.type) {
    case "color":
      return <div className="background-fill" style={{ background: background.color }} data-background="color" />;
    case "image":
      return (
        <div className="background-fill" data-background="image">
          <img className="background-media" src={resolveMediaUrl(background.url)} alt="" draggable={false} />
          <DimLayer dim={background.dim} />
        </div>
      );
    case "video":
      return (
        <div className="background-fill" data-background="video">
          <video
            className="background-media"
            src={resolveMediaUrl(background.url)}
            muted
            playsInline
            autoPlay={!still}
            loop={!still}
            preload={still ? "metadata" : "auto"}
          />
          <DimLayer dim={background.dim} />
        </div>
      );
    default: {
      const preset = presetFor(background.id);
      if (still) return <div className="background-fill" style={{ background: stillPresetBackground(preset) }} data-background="preset-still" />;
      return <AnimatedPreset preset={preset} />;
    }
  }
});
