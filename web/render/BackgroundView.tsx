// A background over the whole canvas: animated on the outputs, still in
// thumbnails and phone previews so grids of slides stay cheap.
import { memo, type CSSProperties } from "react";
import { DefaultBackgroundDim, type Background } from "../content/model";
import { VIGNETTE, presetFor, stillPresetBackground, type BackgroundPreset } from "./backgroundPresets";
import { resolveMediaUrl } from "./resolveMediaUrl";
import "./render.css";

export interface BackgroundViewProps {
  background: Background;
  still?: boolean;
}

const GRAIN_TILE =
  "url(\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='160' height='160'%3E%3Cfilter id='n'%3E%3CfeTurbulence type='fractalNoise' baseFrequency='0.9' numOctaves='2' stitchTiles='stitch'/%3E%3C/filter%3E%3Crect width='100%25' height='100%25' filter='url(%23n)'/%3E%3C/svg%3E\")";

/** Blob placement on the canvas: top-left corner and diameter. */
const BLOB_PLACES = [
  { size: 1300, left: -250, top: -350, reversed: false },
  { size: 1100, left: 950, top: 250, reversed: true },
  { size: 900, left: 350, top: 500, reversed: false },
] as const;

function DimLayer({ dim }: { dim: number | undefined }) {
  return <div className="background-dim" style={{ opacity: dim ?? DefaultBackgroundDim }} />;
}

function AnimatedPreset({ preset }: { preset: BackgroundPreset }) {
  return (
    <div className="background-fill" style={{ background: preset.base }} data-background="preset-animated">
      {BLOB_PLACES.map((place, index) => {
        const style: CSSProperties = {
          width: place.size,
          height: place.size,
          left: place.left,
          top: place.top,
          background: `radial-gradient(circle farthest-corner at center, ${preset.blobs[index]} 0%, transparent 65%)`,
        };
        return <div key={index} className={place.reversed ? "background-blob is-reversed" : "background-blob"} style={style} />;
      })}
      <div className="background-fill" style={{ background: VIGNETTE }} />
      <div className="background-grain" style={{ backgroundImage: GRAIN_TILE }} />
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
