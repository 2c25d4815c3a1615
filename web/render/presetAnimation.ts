// The clock of one moving background: a paint on every step from when it
// started, none while it is paused. The step is DRIFT_STEP_SECONDS unless the
// page is composited on a GPU, where a frame-long step costs little. The same
// loop runs in the background worker and, where a canvas cannot be handed to a
// worker, on the page.
import { DRIFT_STEP_SECONDS } from "./backgroundPresets";

export interface StepClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

/** A wait of at most one frame is a frame callback where the scope has them, for steps on the screen's beat. */
const FrameMs = 17;

type FrameTimer = { frame: number };
const isFrameTimer = (timer: unknown): timer is FrameTimer => typeof timer === "object" && timer !== null && "frame" in timer;

export const realClock: StepClock = {
  now: () => performance.now(),
  setTimeout: (run, ms) =>
    ms <= FrameMs && typeof requestAnimationFrame === "function" ? ({ frame: requestAnimationFrame(run) } satisfies FrameTimer) : setTimeout(run, ms),
  clearTimeout: (timer) => {
    if (isFrameTimer(timer)) cancelAnimationFrame(timer.frame);
    else clearTimeout(timer as ReturnType<typeof setTimeout>);
  },
};

export class PresetAnimation {
  private readonly startedAt: number;
  private stepMs = DRIFT_STEP_SECONDS * 1000;
  private timer: unknown = null;
  private paused = false;
  private stopped = false;
  /** The drift time last painted, in ms; -1 for none. */
  private paintedMs = -1;

  /** Paints at once, then on every step. */
  constructor(
    private readonly paint: (seconds: number) => void,
    private readonly clock: StepClock = realClock,
  ) {
    this.startedAt = clock.now();
    this.tick();
  }

  /** Steps of `seconds` from now on; the drift keeps its time. */
  setStep(seconds: number): void {
    if (!(seconds > 0) || seconds * 1000 === this.stepMs) return;
    this.stepMs = seconds * 1000;
    if (!this.paused && !this.stopped) this.tick();
  }

  /**
   * Nothing is drawn while paused; the drift keeps its time, so on resume
   * the picture is at once where it would have moved to.
   */
  setPaused(paused: boolean): void {
    if (paused === this.paused || this.stopped) return;
    this.paused = paused;
    if (paused) this.cancel();
    else this.tick();
  }

  /** Paints the current step again now (after a resize cleared the canvas). */
  repaint(): void {
    this.paintedMs = -1;
    if (!this.paused && !this.stopped) this.tick();
  }

  stop(): void {
    this.stopped = true;
    this.cancel();
  }

  private cancel(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private tick(): void {
    this.cancel();
    const elapsed = this.clock.now() - this.startedAt;
    // A step of a frame or less paints every frame where it stands: frame
    // callbacks come a hair before or after a step's edge, which would skip some.
    const everyFrame = this.stepMs <= FrameMs;
    const step = Math.floor(elapsed / this.stepMs);
    const at = everyFrame ? elapsed : step * this.stepMs;
    // A timer that fires a hair early finds the same step, and a coarser step
    // an earlier one: nothing new to draw.
    if (at > this.paintedMs) {
      this.paintedMs = at;
      this.paint(at / 1000);
    }
    this.timer = this.clock.setTimeout(() => this.tick(), everyFrame ? this.stepMs : (step + 1) * this.stepMs - elapsed);
  }
}
