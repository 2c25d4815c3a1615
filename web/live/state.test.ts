import { describe, expect, it } from "vitest";
import type { Slide } from "../content/model";
import defaults from "../../testdata/live-state-defaults.json";
import { defaultLiveState, LiveLimits, slideExcerpt, summarizeItem, timerElapsed, timerStep, zeroTimer } from "./state";

const slide = (over: Partial<Slide>): Slide => ({ id: "s", kind: "song", section: "verse", label: "", text: { lines: [] }, ...over });

describe("timerStep", () => {
  it("start keeps a running stopwatch as it is, reset zeroes even while running", () => {
    const running = timerStep(zeroTimer(), "start", 1000);
    expect(running).toEqual({ running: true, startedAt: 1000, elapsedMs: 0 });
    expect(timerStep(running, "start", 9000)).toBe(running);
    expect(timerStep(running, "reset", 9000)).toEqual(zeroTimer());
  });

  it("stop on a stopped stopwatch changes nothing", () => {
    const stopped = { running: false, startedAt: null, elapsedMs: 700 };
    expect(timerStep(stopped, "stop", 5000)).toBe(stopped);
  });

  it("accumulates over several runs", () => {
    const t = 10_000;
    let timer = timerStep(zeroTimer(), "start", t);
    timer = timerStep(timer, "stop", t + 1500);
    timer = timerStep(timer, "start", t + 5000);
    timer = timerStep(timer, "stop", t + 6000);
    expect(timer).toEqual({ running: false, startedAt: null, elapsedMs: 2500 });
  });

  it.each(["pause", "", "toggle"])("the unknown action %j stops a running stopwatch", (action) => {
    expect(timerStep({ running: true, startedAt: 100, elapsedMs: 50 }, action, 400)).toEqual({ running: false, startedAt: null, elapsedMs: 350 });
  });

  it("elapsed time adds the current run and is not clamped", () => {
    expect(timerElapsed({ running: true, startedAt: 1000, elapsedMs: 200 }, 1600)).toBe(800);
    expect(timerElapsed({ running: true, startedAt: 1000, elapsedMs: 200 }, 900)).toBe(100);
    expect(timerElapsed({ running: false, startedAt: null, elapsedMs: 200 }, 99_999)).toBe(200);
  });
});

// The server checks its own defaults against the same file.
describe("defaults shared with the server", () => {
  it("the default live state and the text cuts match testdata/live-state-defaults.json", () => {
    expect(defaultLiveState(defaults.now)).toEqual(defaults.state);
    const { stageMessage, brandName, brandTagline } = LiveLimits;
    expect({ stageMessage, brandName, brandTagline }).toEqual(defaults.limits);
  });

  it("gives a fresh record each time", () => {
    const a = defaultLiveState(42);
    const b = defaultLiveState(42);
    b.stage.timer.elapsedMs = 5;
    expect(a.stage.timer.elapsedMs).toBe(0);
  });
});

describe("excerpts and labels", () => {
  it.each([
    ["countdown with lines: title alone", slide({ kind: "countdown", section: "countdown", title: "Début", text: { lines: ["x"] } }), "Début"],
    ["countdown without title", slide({ kind: "countdown", section: "countdown", text: { lines: [] } }), ""],
    ["title and two lines", slide({ kind: "announcement", section: "announcement", title: "Bienvenue", text: { lines: ["Ligne un", "Ligne deux"] } }), "Bienvenue — Ligne un Ligne deux"],
    ["no title", slide({ text: { lines: ["a", "b", "c"] } }), "a b c"],
  ])("%s", (_name, s, expected) => {
    expect(slideExcerpt(s)).toBe(expected);
  });

  it("cuts at 90 UTF-16 code units", () => {
    const long = slide({ text: { lines: ["é".repeat(60), "😀".repeat(30)] } });
    const excerpt = slideExcerpt(long);
    expect(excerpt.length).toBe(90);
    expect(excerpt.startsWith("é".repeat(60) + " ")).toBe(true);
  });

  it("summarises an item slide by slide", () => {
    const summary = summarizeItem({
      id: "i1", kind: "song", title: "Chant", createdAt: 0, updatedAt: 0,
      slides: [slide({ id: "a", label: "Refrain", section: "chorus", text: { lines: ["Gloire"] } })],
    });
    expect(summary).toEqual({ id: "i1", title: "Chant", slides: [{ id: "a", label: "Refrain", section: "chorus", excerpt: "Gloire" }] });
  });
});
