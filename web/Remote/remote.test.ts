import { describe, expect, it } from "vitest";
import { isOnAir, timerSeconds, type LiveState, type StageTimer } from "../live/state";
import { addressWithPort } from "./remote";

const slide = { id: "s" } as unknown as LiveState["program"];

describe("derived values", () => {
  it.each([
    [slide, false, true],
    [slide, true, false],
    [null, false, false],
    [null, true, false],
  ])("program %o, blackout %s: on air %s", (program, blackout, onAir) => {
    expect(isOnAir({ program, blackout })).toBe(onAir);
  });

  const now = 500_000;
  it.each<[string, StageTimer, number]>([
    ["running since 75 s", { running: true, startedAt: now - 75_000, elapsedMs: 0 }, 75],
    ["whole seconds, cut down", { running: true, startedAt: now - 74_999, elapsedMs: 0 }, 74],
    ["running on top of time kept from before", { running: true, startedAt: now - 10_500, elapsedMs: 60_000 }, 70],
    ["stopped: only the kept time", { running: false, startedAt: null, elapsedMs: 42_900 }, 42],
    ["reset", { running: false, startedAt: null, elapsedMs: 0 }, 0],
  ])("stopwatch %s", (_name, timer, seconds) => {
    expect(timerSeconds(timer, now)).toBe(seconds);
  });
});

describe("the address form's port rule", () => {
  it.each([
    ["http://192.168.1.20", "http://192.168.1.20:8080"],
    ["http://192.168.1.20:9000", "http://192.168.1.20:9000"],
    ["https://salle.local:443", "https://salle.local:443"],
    // Not otherwise checked: no scheme is added, a bare colon is not a port.
    ["192.168.1.20", "192.168.1.20:8080"],
    ["http://192.168.1.20:", "http://192.168.1.20::8080"],
  ])("%s → %s", (typed, stored) => {
    expect(addressWithPort(typed)).toBe(stored);
  });
});
