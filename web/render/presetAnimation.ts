// The clock of one moving background: a paint on every DRIFT_STEP_SECONDS
// beat from when it started, none while it is paused. The same loop runs in
// the background worker and, where a canvas cannot be handed to a worker,
// on the page.
import { DRIFT_STEP_SECONDS } from "./backgroundPresets";

export interface StepClock {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(timer: unknown): void;
}

export const realClock: StepClock = {
  now: () => performance.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
};

const STEP_MS = DRIFT_STEP_SECONDS * 1000;

export class PresetAnimation {
  private readonly startedAt: number;
  private timer: unknown = null;
  private paused = false;
  private stopped = false;
  private paintedStep = -1;

  /** Paints at once, then on every beat. */
  constructor(
    private readonly paint: (seconds: number) => void,
    private readonly clock: StepClock = realClock,
  ) {
    this.startedAt = clock.now();
    this.tick();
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
    this.paintedStep = -1;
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
    const step = Math.floor(elapsed / STEP_MS);
    // A timer that fires a hair early finds the same step: nothing new to draw.
    if (step !== this.paintedStep) {
      this.paintedStep = step;
      this.paint(step * DRIFT_STEP_SECONDS);
    }
    this.timer = this.clock.setTimeout(() => this.tick(), (step + 1) * STEP_MS - elapsed);
  }
}
