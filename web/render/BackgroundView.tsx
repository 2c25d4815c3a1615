// A background over the whole canvas: animated on the outputs, still in
// thumbnails and phone previews so grids of slides stay cheap.
import { memo, useContext, useEffect, useRef } from "react";
import { DefaultBackgroundDim, type Background } from "../content/model";
import { presetFor, stillPresetBackground, type BackgroundPreset } from "./backgroundPresets";
import { CanvasScaleContext } from "./canvasScale";
import { startMovingPreset, type MovingPreset } from "./movingPresets";
import { paintedSize } from "./presetPainter";
import { resolveMediaUrl } from "./resolveMediaUrl";
import "./render.css";

export interface BackgroundViewProps {
  background: Background;
  still?: boolean;
  /** A black veil is over it: a moving preset stops painting once the veil has faded in. */
  covered?: boolean;
}

function DimLayer({ dim }: { dim: number | undefined }) {
  return <div className="background-dim" style={{ opacity: dim ?? DefaultBackgroundDim }} />;
}

/** A veil fades over a covered background within this time; drawing stops after it. */
const COVERED_SETTLE_MS = 600;

/**
 * The moving form, painted into a canvas of as many pixels as it covers on
 * screen (at most the canvas's own). The canvas is made here rather than by
 * React: once handed to the worker it cannot be handed again, so each mount
 * gets a fresh one. The base colour shows until the first picture arrives.
 */
function MovingPresetView({ preset, covered }: { preset: BackgroundPreset; covered: boolean }) {
  const holder = useRef<HTMLDivElement>(null);
  const moving = useRef<MovingPreset | null>(null);
  const pixelsPerCanvasPx = useContext(CanvasScaleContext) * (globalThis.devicePixelRatio || 1);
  const size = paintedSize(pixelsPerCanvasPx);
  const sizeNow = useRef(size);
  sizeNow.current = size;

  useEffect(() => {
    const canvas = document.createElement("canvas");
    canvas.className = "background-canvas";
    holder.current!.append(canvas);
    const started = startMovingPreset(canvas, preset, sizeNow.current.width, sizeNow.current.height);
    moving.current = started;
    return () => {
      started.stop();
      canvas.remove();
      moving.current = null;
    };
  }, [preset]);

  useEffect(() => moving.current?.resize(size.width, size.height), [size.width, size.height]);

  useEffect(() => {
    if (!covered) {
      moving.current?.setPaused(false);
      return;
    }
    const timer = setTimeout(() => moving.current?.setPaused(true), COVERED_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [covered]);

  return <div ref={holder} className="background-fill" style={{ background: preset.base }} data-background="preset-animated" />;
}

export const BackgroundView = memo(function BackgroundView({ background, still = false, covered = false }: BackgroundViewProps) {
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
      return <MovingPresetView preset={preset} covered={covered} />;
    }
  }
});
