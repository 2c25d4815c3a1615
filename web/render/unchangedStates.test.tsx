// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Slide } from "../content/model";
import { defaultLiveState, type LiveState } from "../live/state";
import { OverlayView } from "./OverlayView";
import { ProgramView } from "./ProgramView";

// Renders of the animated layers and song fits, counted through the real modules.
const counts = vi.hoisted(() => ({ layers: 0, fits: 0 }));

vi.mock("./TransitionLayer", async (importOriginal) => {
  const real = await importOriginal<typeof import("./TransitionLayer")>();
  const { createElement, memo } = await import("react");
  // Memoised as the real one is: a render counted here is one the layer does.
  const Counted = memo(function Counted(props: Parameters<typeof real.TransitionLayer>[0]) {
    counts.layers += 1;
    return createElement(real.TransitionLayer, props);
  });
  return { ...real, TransitionLayer: Counted };
});

vi.mock("./fitting", async (importOriginal) => {
  const real = await importOriginal<typeof import("./fitting")>();
  return {
    ...real,
    fitSongFontSize: (...args: Parameters<typeof real.fitSongFontSize>) => {
      counts.fits += 1;
      return real.fitSongFontSize(...args);
    },
  };
});

afterEach(cleanup);

const verse = (id: string, lines: string[]): Slide => ({ id, kind: "song", section: "verse", label: "Couplet 1", text: { lines } });
const countdown: Slide = { id: "c1", kind: "countdown", section: "countdown", label: "5:00", countdownSec: 300, text: { lines: [] } };

const live = (over: Partial<LiveState> = {}): LiveState => ({
  ...defaultLiveState(1000),
  program: verse("v1", ["Gloire à Dieu", "au plus haut des cieux"]),
  background: { type: "color", color: "#123456" },
  programAt: 1000,
  index: 0,
  ...over,
});

type View = (state: LiveState, now: number) => ReactElement;
const views: [string, View][] = [
  ["projection", (state, now) => <ProgramView state={state} now={now} />],
  ["stream, banner", (state, now) => <OverlayView state={state} now={now} />],
  ["stream, full text", (state, now) => <OverlayView state={{ ...state, dualLook: false }} now={now} />],
  ["green key", (state, now) => <OverlayView state={state} now={now} chroma />],
];

const unchanged: [string, (state: LiveState) => LiveState, number][] = [
  ["only updatedAt", (state) => ({ ...state, updatedAt: state.updatedAt + 1 }), 1000],
  ["only the stage message", (state) => ({ ...state, stage: { ...state.stage, message: "Plus que 5 minutes" }, updatedAt: state.updatedAt + 1 }), 1000],
  ["the same slide, brand and background as new records", (state) => structuredClone({ ...state, updatedAt: state.updatedAt + 1 }), 1000],
  ["the next slide and the item", (state) => ({ ...state, next: verse("v2", ["Suite"]), item: { id: "i", title: "Chant", slides: [] } }), 1000],
  ["a clock tick", (state) => state, 1500],
];

describe("a state that changes nothing a view shows", () => {
  describe.each(views)("%s", (_view, view) => {
    it.each(unchanged)("%s: no layer re-rendered, nothing re-fitted", (_name, change, now) => {
      const first = live();
      const { container, rerender } = render(view(first, 1000));
      const html = container.innerHTML;
      const before = { ...counts };
      rerender(view(change(first), now));
      expect(counts).toEqual(before);
      expect(container.innerHTML).toBe(html);
    });
  });
});

const shownText = (root: HTMLElement) => [...root.querySelectorAll(".slide-song-text > div, .banner-body > div, .countdown-number")].map((node) => node.textContent);

describe("what a state changes still shows", () => {
  it.each<[string, View, Partial<LiveState>, number, Partial<LiveState>, number, string[]]>([
    ["a new slide, projection", views[0][1], {}, 1000, { program: verse("v2", ["Saint est le Seigneur"]) }, 1000, ["Saint est le Seigneur"]],
    ["a new slide, banner", views[1][1], {}, 1000, { program: verse("v2", ["Saint est le Seigneur"]) }, 1000, ["Saint est le Seigneur"]],
    ["the slide edited in place", views[0][1], {}, 1000, { program: verse("v1", ["Gloire, gloire"]) }, 1000, ["Gloire, gloire"]],
    ["the banner edited in place", views[1][1], {}, 1000, { program: verse("v1", ["Gloire, gloire"]) }, 1000, ["Gloire, gloire"]],
    ["the countdown's next second", views[0][1], { program: countdown }, 1000, {}, 2100, ["4:59"]],
    ["the countdown taken again", views[0][1], { program: countdown }, 61_000, { programAt: 60_000 }, 61_000, ["4:59"]],
  ])("%s", (_name, view, start, startNow, over, now, wanted) => {
    const first = live(start);
    const { container, rerender } = render(view(first, startNow));
    rerender(view({ ...first, ...over, updatedAt: first.updatedAt + 1 }, now));
    // The leaving content stays beside the entering one until its exit ends.
    expect(shownText(container).filter((text) => wanted.includes(text ?? ""))).toEqual(wanted);
  });

  it("within the countdown's second, its layer is left alone", () => {
    const first = live({ program: countdown });
    const { container, rerender } = render(<ProgramView state={first} now={1000} />);
    const before = counts.layers;
    rerender(<ProgramView state={first} now={1900} />);
    expect(counts.layers).toBe(before);
    expect(container.querySelector(".countdown-number")?.textContent).toBe("5:00");
  });

  it("the song language chosen for the projection redraws the slide on air", () => {
    const bilingual: Slide = { ...verse("v1", ["Gloire à Dieu"]), secondary: { lines: ["Glory to God"], lang: "en" } };
    const first = live({ program: bilingual });
    const { container, rerender } = render(<ProgramView state={first} now={1000} />);
    rerender(<ProgramView state={{ ...first, songLanguages: { main: "second" } }} now={1000} />);
    expect(container.querySelector(".slide-song-text")?.textContent).toBe("Glory to God");
  });
});
