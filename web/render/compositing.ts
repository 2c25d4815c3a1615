// Whether this page is composited on a GPU, found out once per page: the
// desktop host says (it paints on the CPU where it finds no GPU); a browser
// tells by the renderer behind WebGL. Anything unknown counts as software,
// the path that holds on every machine.
import { useEffect, useState } from "react";
import { hostBridge } from "../live/shells";
import { isRecord } from "../shared/isRecord";
import { DRIFT_STEP_SECONDS } from "./backgroundPresets";

export type Compositing = "gpu" | "software";

const SoftwareRenderers = /swiftshader|llvmpipe|softpipe|swrast|software|basic render/i;

/** What a WebGL renderer's name says of the compositing; null when there is none. */
export function compositingOfRenderer(renderer: string | null): Compositing {
  if (!renderer || SoftwareRenderers.test(renderer)) return "software";
  // A masked name ("WebKit WebGL") says nothing of the hardware.
  return /^(webkit|mozilla) webgl$/i.test(renderer.trim()) ? "software" : "gpu";
}

function webglRenderer(): string | null {
  if (typeof document === "undefined") return null;
  try {
    const canvas = document.createElement("canvas");
    const gl = (canvas.getContext("webgl", { failIfMajorPerformanceCaveat: true }) ?? null) as WebGLRenderingContext | null;
    if (!gl) return null;
    const named = gl.getExtension("WEBGL_debug_renderer_info");
    const renderer = String(gl.getParameter(named ? named.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? "");
    gl.getExtension("WEBGL_lose_context")?.loseContext();
    return renderer;
  } catch {
    return null;
  }
}

let detected: Promise<Compositing> | null = null;

/** Also marks the document (`data-compositing` on its root), for the style sheets' cheaper path. */
export function detectCompositing(): Promise<Compositing> {
  detected ??= (async (): Promise<Compositing> => {
    const host = hostBridge();
    if (host) {
      const info = await host.invoke("app.info").catch(() => null);
      if (isRecord(info) && typeof info.gpu === "boolean") return info.gpu ? "gpu" : "software";
    }
    return compositingOfRenderer(webglRenderer());
  })().then((found) => {
    if (typeof document !== "undefined") document.documentElement.dataset.compositing = found;
    return found;
  });
  return detected;
}

/** The moving backgrounds' step: one frame on a GPU, the cheap beat elsewhere. */
export const presetStepSeconds = (compositing: Compositing) => (compositing === "gpu" ? 1 / 60 : DRIFT_STEP_SECONDS);

/** Steps a second the moving backgrounds take. */
export const presetStepsPerSecond = (compositing: Compositing) => Math.round(1 / presetStepSeconds(compositing));

/** The compositing once known; null before. */
export function useCompositing(): Compositing | null {
  const [known, setKnown] = useState<Compositing | null>(null);
  useEffect(() => {
    let live = true;
    void detectCompositing().then((found) => live && setKnown(found));
    return () => {
      live = false;
    };
  }, []);
  return known;
}
