import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { CANVAS_WIDTH } from "./canvas";
import { CanvasScaleContext } from "./canvasScale";
import "./render.css";

export interface PreviewFrameProps {
  children: ReactNode;
  rounded?: boolean;
  className?: string;
  style?: CSSProperties;
}

/** A 16:9 box as wide as its container, showing the canvas scaled to fit. */
export function PreviewFrame({ children, rounded = true, className, style }: PreviewFrameProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(0);

  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = (width: number) => setScale(width / CANVAS_WIDTH);
    measure(box.clientWidth);
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      for (const entry of entries) measure(entry.contentRect.width);
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  const classes = ["preview-frame", rounded ? "is-rounded" : "", className ?? ""].filter(Boolean).join(" ");
  return (
    <div ref={boxRef} className={classes} style={style}>
      {scale > 0 && (
        <div className="slide-canvas" style={{ transform: `scale(${scale})` }}>
          <CanvasScaleContext.Provider value={scale}>{children}</CanvasScaleContext.Provider>
        </div>
      )}
    </div>
  );
}
