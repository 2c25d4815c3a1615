// The pointer over an output: shown while it moves, so the operator can find
// it on the projector, gone two seconds after it stops.
export const PointerIdleMs = 2000;

export interface PointerIdleTarget {
  addEventListener(type: "pointermove" | "mousemove", listener: () => void): void;
  removeEventListener(type: "pointermove" | "mousemove", listener: () => void): void;
}

export interface PointerIdleTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** Calls `hide(true)` after `PointerIdleMs` without movement and `hide(false)` on movement; returns the stop. */
export function hidePointerWhenIdle(target: PointerIdleTarget, hide: (hidden: boolean) => void, timers: PointerIdleTimers): () => void {
  let pending: unknown = null;
  const arm = () => {
    if (pending !== null) timers.clearTimeout(pending);
    pending = timers.setTimeout(() => {
      pending = null;
      hide(true);
    }, PointerIdleMs);
  };
  const moved = () => {
    hide(false);
    arm();
  };
  target.addEventListener("mousemove", moved);
  arm();
  return () => {
    target.removeEventListener("mousemove", moved);
    if (pending !== null) timers.clearTimeout(pending);
    hide(false);
  };
}
