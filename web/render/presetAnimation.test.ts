import { describe, expect, it } from "vitest";
import { PresetAnimation, type StepClock } from "./presetAnimation";

/** A clock whose time moves only when told, firing due timers on the way. */
function manualClock() {
  let now = 0;
  let timers: { at: number; run: () => void; id: number }[] = [];
  let nextId = 1;
  const clock: StepClock = {
    now: () => now,
    setTimeout: (run, ms) => {
      const id = nextId++;
      timers.push({ at: now + ms, run, id });
      return id;
    },
    clearTimeout: (id) => {
      timers = timers.filter((timer) => timer.id !== id);
    },
  };
  const advanceTo = (time: number) => {
    for (;;) {
      const due = timers.filter((timer) => timer.at <= time).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      timers = timers.filter((timer) => timer !== due);
      now = due.at;
      due.run();
    }
    now = time;
  };
  return { clock, advanceTo, pending: () => timers.length };
}

function animate() {
  const { clock, advanceTo, pending } = manualClock();
  const painted: number[] = [];
  const animation = new PresetAnimation((seconds) => painted.push(Number(seconds.toFixed(3))), clock);
  return { animation, painted, advanceTo, pending };
}

describe("PresetAnimation", () => {
  it("paints at once, then once on every 0.1 s beat", () => {
    const { painted, advanceTo } = animate();
    advanceTo(350);
    expect(painted).toEqual([0, 0.1, 0.2, 0.3]);
  });

  it("paints nothing while paused and, on resume, at once where the drift has got to", () => {
    const { animation, painted, advanceTo, pending } = animate();
    advanceTo(150);
    animation.setPaused(true);
    advanceTo(2_000);
    expect(pending()).toBe(0);
    animation.setPaused(false);
    advanceTo(2_120);
    expect(painted).toEqual([0, 0.1, 2, 2.1]);
  });

  it("a timer that fires a hair early does not paint the same step twice", () => {
    const { clock, advanceTo } = manualClock();
    const painted: number[] = [];
    // Half a millisecond early, as timers and the page's clock may disagree; the retry it leads to is on time.
    const early: StepClock = { ...clock, setTimeout: (run, ms) => clock.setTimeout(run, ms >= 1 ? ms - 0.5 : ms) };
    new PresetAnimation((seconds) => painted.push(Number(seconds.toFixed(3))), early);
    advanceTo(250);
    expect(painted).toEqual([0, 0.1, 0.2]);
  });

  it("takes a shorter step when told, keeping the drift's time", () => {
    const { animation, painted, advanceTo } = animate();
    advanceTo(120);
    animation.setStep(1 / 60);
    advanceTo(171);
    // At once where the drift stands, then a frame apart.
    expect(painted).toEqual([0, 0.1, 0.12, 0.137, 0.153, 0.17]);
    animation.setStep(0.1);
    advanceTo(310);
    expect(painted.slice(6)).toEqual([0.2, 0.3]);
  });

  it("repaints the current step when asked (a resize cleared the canvas) and stops for good", () => {
    const { animation, painted, advanceTo, pending } = animate();
    advanceTo(120);
    animation.repaint();
    animation.stop();
    animation.setPaused(false);
    advanceTo(1_000);
    expect(painted).toEqual([0, 0.1, 0.1]);
    expect(pending()).toBe(0);
  });
});
