import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { hidePointerWhenIdle, PointerIdleMs } from "./pointerIdle";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function start() {
  const target = new EventTarget();
  const seen: boolean[] = [];
  const timers = { setTimeout: (run: () => void, ms: number) => setTimeout(run, ms), clearTimeout: (handle: unknown) => clearTimeout(handle as number) };
  const stop = hidePointerWhenIdle(target, (hidden) => seen.push(hidden), timers);
  const move = () => target.dispatchEvent(new Event("mousemove"));
  return { seen, stop, move, hidden: () => seen.at(-1) === true };
}

describe("hidePointerWhenIdle", () => {
  it("hides the pointer two seconds after the page opens without movement", () => {
    const { hidden } = start();
    vi.advanceTimersByTime(PointerIdleMs - 1);
    expect(hidden()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(hidden()).toBe(true);
  });

  it("shows it on movement and hides it two seconds after the last one", () => {
    const { hidden, move } = start();
    vi.advanceTimersByTime(PointerIdleMs);
    move();
    expect(hidden()).toBe(false);
    vi.advanceTimersByTime(1500);
    move();
    vi.advanceTimersByTime(1500);
    expect(hidden()).toBe(false);
    vi.advanceTimersByTime(500);
    expect(hidden()).toBe(true);
  });

  it("shows it again and stops listening once stopped", () => {
    const { hidden, stop, move, seen } = start();
    vi.advanceTimersByTime(PointerIdleMs);
    stop();
    expect(hidden()).toBe(false);
    const count = seen.length;
    move();
    vi.advanceTimersByTime(PointerIdleMs * 2);
    expect(seen).toHaveLength(count);
  });
});
