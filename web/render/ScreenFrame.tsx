import { useEffect, useState, type ReactNode } from "react";
import { screenPlacement } from "./canvas";
import { CanvasScaleContext } from "./canvasScale";
import "./render.css";

export interface ScreenFrameProps {
  children: ReactNode;
  transparent?: boolean;
}

function windowPlacement() {
  return screenPlacement(window.innerWidth, window.innerHeight);
}

/** The whole window, showing the canvas centred and letterboxed. */
export function ScreenFrame({ children, transparent = false }: ScreenFrameProps) {
  // Computed during the first render so the first paint is already placed.
  const [placement, setPlacement] = useState(windowPlacement);

  useEffect(() => {
    const onResize = () =>
      setPlacement((held) => {
        const next = windowPlacement();
        return next.scale === held.scale && next.offsetX === held.offsetX && next.offsetY === held.offsetY ? held : next;
      });
    window.addEventListener("resize", onResize);
    onResize();
    return () => window.removeEventListener("resize", onResize);
  }, []);

  const { scale, offsetX, offsetY } = placement;
  return (
    <div className={transparent ? "screen-frame is-transparent" : "screen-frame"}>
      <div className="slide-canvas" style={{ transform: `translate(${offsetX}px, ${offsetY}px) scale(${scale})` }}>
        <CanvasScaleContext.Provider value={scale}>{children}</CanvasScaleContext.Provider>
      </div>
    </div>
  );
}
