// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Background, Slide } from "../content/model";
import { defaultLiveState, type LiveState } from "../live/state";
import { BackgroundView } from "./BackgroundView";
import { LogoScreen } from "./LogoScreen";
import { OverlayView } from "./OverlayView";
import { ProgramView } from "./ProgramView";
import { SlideView } from "./SlideView";
import { StageView } from "./StageView";

afterEach(cleanup);

const words = (length: number) => Array.from({ length: 75 }, () => "abc").join(" ").slice(0, length);

function scripture(over: Partial<Slide> = {}): Slide {
  return {
    id: "s1",
    kind: "scripture",
    section: "scripture",
    label: "Jean 3:16",
    text: { lines: [words(299)], reference: "Jean 3:16", version: "LSG" },
    ...over,
  };
}
const secondary = { lines: [words(299)], reference: "John 3:16", version: "KJV" };

const fontSizes = (root: HTMLElement) =>
  [...root.querySelectorAll<HTMLElement>(".scripture-paragraph")].map((p) => p.style.fontSize);

describe("SlideView layouts", () => {
  it.each([
    ["single without secondary", scripture(), "scripture-single", ["72px"]],
    ["single when the secondary has no lines", scripture({ secondary: { lines: [] }, dualLayout: "split" }), "scripture-single", ["72px"]],
    ["split", scripture({ secondary, dualLayout: "split" }), "scripture-split", ["48px", "48px"]],
    ["stacked, secondary at 0.92", scripture({ secondary, dualLayout: "stacked" }), "scripture-stacked", ["52px", "47.84px"]],
  ])("%s", (_name, slide, layout, sizes) => {
    const { container } = render(<SlideView slide={slide} now={0} programAt={0} />);
    expect(container.querySelector("[data-layout]")?.getAttribute("data-layout")).toBe(layout);
    expect(fontSizes(container)).toEqual(sizes);
  });

  it("the stacked caption names the reference and both versions", () => {
    const { container } = render(<SlideView slide={scripture({ secondary, dualLayout: "stacked" })} now={0} programAt={0} />);
    expect(container.querySelector(".scripture-divider-caption")?.textContent).toBe("Jean 3:16 · LSG / KJV");
  });

  it("an announcement without a title still draws the rule above its lines", () => {
    const slide: Slide = { id: "a", kind: "announcement", section: "announcement", label: "Texte", text: { lines: ["Repas"] } };
    const { container } = render(<SlideView slide={slide} now={0} programAt={0} />);
    expect(container.querySelector(".slide-announcement-title")).toBeNull();
    expect(container.querySelector(".slide-announcement-rule")).not.toBeNull();
  });

  it("an unknown kind is drawn as a song", () => {
    const slide = { id: "x", kind: "other", section: "verse", label: "", text: { lines: ["un", "deux"] } } as unknown as Slide;
    const { container } = render(<SlideView slide={slide} now={0} programAt={0} />);
    expect(container.querySelector("[data-layout]")?.getAttribute("data-layout")).toBe("song");
    expect(container.querySelector<HTMLElement>(".slide-song-text")?.style.fontSize).toBe("112px");
  });

  it.each([
    ["a thumbnail of a 300 s countdown", 300, 0, 0, "5:00", 0],
    ["299.2 s after it went live", 300, 1_000_299_200, 1_000_000_000, "0:01", 1 - 1 / 300],
    ["without a duration", undefined, 5_000, 0, "0:00", 1],
  ])("countdown: %s", (_name, countdownSec, now, programAt, text, elapsed) => {
    const slide: Slide = { id: "c", kind: "countdown", section: "countdown", label: "5:00", title: "Début", countdownSec, text: { lines: [] } };
    const { container } = render(<SlideView slide={slide} now={now} programAt={programAt} />);
    expect(container.querySelector(".countdown-number")?.textContent).toBe(text);
    const offset = Number(container.querySelector(".countdown-progress")?.getAttribute("stroke-dashoffset"));
    expect(offset).toBeCloseTo(2 * Math.PI * 300 * elapsed, 6);
  });
});

describe("BackgroundView", () => {
  it.each([
    [{ type: "image", url: "https://x/i.jpg" } as Background, "0.35"],
    [{ type: "image", url: "https://x/i.jpg", dim: 0 } as Background, "0"],
    [{ type: "video", url: "https://x/v.mp4", dim: 0.6 } as Background, "0.6"],
  ])("darkens %j with a black layer at %s", (background, opacity) => {
    const { container } = render(<BackgroundView background={background} />);
    expect(container.querySelector<HTMLElement>(".background-dim")?.style.opacity).toBe(opacity);
  });

  it("an unknown preset is drawn exactly as aurora, still and animated", () => {
    for (const still of [true, false]) {
      const unknown = render(<BackgroundView background={{ type: "preset", id: "nope" }} still={still} />).container.innerHTML;
      const aurora = render(<BackgroundView background={{ type: "preset", id: "aurora" }} still={still} />).container.innerHTML;
      expect(unknown).toBe(aurora);
      cleanup();
    }
  });

  it("a still video does not play and loads only its metadata", () => {
    const { container } = render(<BackgroundView background={{ type: "video", url: "https://x/v.mp4" }} still />);
    const video = container.querySelector("video")!;
    expect(video.autoplay).toBe(false);
    expect(video.loop).toBe(false);
    expect(video.getAttribute("preload")).toBe("metadata");
    expect(video.muted).toBe(true);
  });
});

describe("LogoScreen", () => {
  it("shows the tagline only when there is one", () => {
    const withTagline = render(<LogoScreen brand={{ name: "Église", tagline: "Bienvenue" }} />).container;
    expect(withTagline.querySelector(".logo-screen-tagline")?.textContent).toBe("Bienvenue");
    cleanup();
    const without = render(<LogoScreen brand={{ name: "Église", tagline: "" }} />).container;
    expect(without.querySelector(".logo-screen-name")?.textContent).toBe("Église");
    expect(without.querySelector(".logo-screen-tagline")).toBeNull();
    expect(without.querySelector("svg")?.getAttribute("width")).toBe("210");
  });
});

const song: Slide = { id: "v1", kind: "song", section: "chorus", label: "", text: { lines: ["Gloire à Dieu"] } };
const countdownSlide: Slide = { id: "c1", kind: "countdown", section: "countdown", label: "5:00", countdownSec: 300, text: { lines: [] } };
const withProgram = (program: Slide, over: Partial<LiveState> = {}): LiveState => ({
  ...defaultLiveState(1000),
  program,
  index: 0,
  programAt: 1000,
  ...over,
});

describe("OverlayView", () => {
  it.each([
    ["dual look shows the banner", withProgram(song), {}, "banner"],
    ["dual look off shows the bare text", withProgram(song, { dualLook: false }), {}, "song"],
    ["lower-third forces the banner", withProgram(song, { dualLook: false }), { forceLowerThird: true }, "banner"],
    ["blackout shows nothing", withProgram(song, { blackout: true }), {}, null],
    ["logo shows nothing", withProgram(song, { logo: true }), {}, null],
    ["a countdown has no banner", withProgram(countdownSlide), {}, null],
    ["a countdown without dual look shows the ring", withProgram(countdownSlide, { dualLook: false }), {}, "countdown"],
    ["a countdown on the lower-third shows nothing", withProgram(countdownSlide, { dualLook: false }), { forceLowerThird: true }, null],
  ])("%s", (_name, state, props, layout) => {
    const { container } = render(<OverlayView state={state} now={2000} {...props} />);
    expect(container.querySelector("[data-layout]")?.getAttribute("data-layout") ?? null).toBe(layout);
    expect(container.querySelector("[data-background]")).toBeNull();
  });
});

describe("StageView", () => {
  const text = (root: HTMLElement, selector: string) => root.querySelector(selector)?.textContent;

  it("with nothing live shows dashes and a bare heading", () => {
    const { container } = render(<StageView state={defaultLiveState(0)} now={0} status="connecting" />);
    expect(text(container, ".stage-current-text")).toBe("—");
    expect(text(container, ".stage-next-heading")).toBe("Suivant");
    expect(text(container, ".stage-next-text")).toBe("—");
    expect(container.querySelector(".stage-pill")).toBeNull();
    expect(container.querySelector<HTMLElement>(".stage-dot")?.style.background).toBe("rgb(252, 187, 0)");
  });

  it("names the section when the label is empty, marks blackout and logo, and shows a stopped stopwatch", () => {
    const state = withProgram(song, {
      blackout: true,
      logo: true,
      next: { ...song, id: "v2", label: "Couplet 2", text: { lines: ["Ligne"] } },
      stage: { message: "Plus fort", timer: { running: false, startedAt: null, elapsedMs: 3_725_400 } },
    });
    const { container } = render(<StageView state={state} now={5000} status="online" />);
    expect(text(container, ".stage-pill")).toBe("Refrain");
    expect(text(container, ".stage-badge.is-blackout")).toBe("NOIR");
    expect(text(container, ".stage-badge.is-logo")).toBe("LOGO");
    expect(text(container, ".stage-stopwatch")).toBe("⏱ 62:05");
    expect(container.querySelector(".stage-stopwatch")?.classList.contains("is-running")).toBe(false);
    expect(text(container, ".stage-current-text")).toBe("Gloire à Dieu");
    expect(text(container, ".stage-next-heading")).toBe("Suivant · Couplet 2");
    expect(text(container, ".stage-message")).toBe("Plus fort");
    expect(container.querySelector<HTMLElement>(".stage-dot")?.style.background).toBe("rgb(0, 210, 148)");
  });

  it("a running stopwatch adds the time since it started", () => {
    const state = withProgram(song, { stage: { message: "", timer: { running: true, startedAt: 10_000, elapsedMs: 5_000 } } });
    const { container } = render(<StageView state={state} now={75_999} status="online" />);
    expect(text(container, ".stage-stopwatch")).toBe("⏱ 1:10");
    expect(container.querySelector(".stage-stopwatch")?.classList.contains("is-running")).toBe(true);
    expect(container.querySelector(".stage-message")).toBeNull();
  });
});

describe("ProgramView layers", () => {
  const image = (dim?: number): Background => ({ type: "image", url: "https://x/i.jpg", ...(dim === undefined ? {} : { dim }) });
  const backgroundLayers = (root: HTMLElement) => root.querySelectorAll("[data-background]").length;

  it("keeps the background in place across slides and cross-fades when only its dim changes", () => {
    const first = withProgram(song, { background: image(0.35) });
    const { container, rerender } = render(<ProgramView state={first} now={0} />);
    expect(backgroundLayers(container)).toBe(1);

    const nextSlide = { ...first, program: { ...song, id: "v2" }, updatedAt: 2000 };
    rerender(<ProgramView state={nextSlide} now={0} />);
    expect(backgroundLayers(container)).toBe(1);

    rerender(<ProgramView state={{ ...nextSlide, background: image(0.5) }} now={0} />);
    expect(backgroundLayers(container)).toBe(2);
  });

  it("clearing removes the text at once; the veil follows blackout", () => {
    const live = withProgram(song);
    const { container, rerender } = render(<ProgramView state={live} now={0} />);
    expect(container.querySelector("[data-layout='song']")).not.toBeNull();
    expect(container.querySelector<HTMLElement>(".blackout-veil")?.style.opacity).toBe("0");

    rerender(<ProgramView state={{ ...live, program: null, index: -1, blackout: true }} now={0} />);
    expect(container.querySelector("[data-layout]")).toBeNull();
    expect(container.querySelector<HTMLElement>(".blackout-veil")?.style.opacity).toBe("1");
  });

  it("the logo replaces the slide in the same layer", () => {
    const live = withProgram(song);
    const { container, rerender } = render(<ProgramView state={live} now={0} />);
    rerender(<ProgramView state={{ ...live, logo: true }} now={0} />);
    expect(container.querySelector("[data-layout='logo']")).not.toBeNull();
    // The slide plays its exit beside the entering logo.
    expect(container.querySelectorAll("[data-identity]").length).toBe(3);
  });
});

describe("a bilingual song on the program and overlay outputs", () => {
  const verse = (n: number, translated = true): Slide => ({
    id: `v${n}`,
    kind: "song",
    section: "verse",
    label: `Couplet ${n}`,
    text: { lines: [`Couplet ${n} en français`, `deuxième ligne ${n}`], lang: "fr" },
    ...(translated ? { secondary: { lines: [`Verse ${n} in English`, `second line ${n}`], lang: "en" } } : {}),
  });
  const live = (program: Slide, songLanguages: LiveState["songLanguages"]): LiveState => ({ ...defaultLiveState(0), program, dualLook: false, songLanguages });
  const shown = (root: HTMLElement) => ({
    first: [...root.querySelectorAll(".slide-song-text:not(.slide-song-second) > div, .banner-body > div")].map((line) => line.textContent),
    second: [...root.querySelectorAll(".slide-song-second > div, .banner-second-lines > div")].map((line) => line.textContent),
  });
  const French = ["Couplet 2 en français", "deuxième ligne 2"];
  const English = ["Verse 2 in English", "second line 2"];

  it.each([
    ["projection, nothing chosen", "main", {}, French, English],
    ["projection, first", "main", { main: "first" }, French, []],
    ["projection, second", "main", { main: "second" }, English, []],
    ["stream on French only", "stream", { stream: "first", main: "both" }, French, []],
    ["stream on both", "stream", { stream: "both" }, French, English],
    ["lower third, nothing chosen", "lower-third", {}, French, English],
    ["lower third, second", "lower-third", { "lower-third": "second" }, English, []],
    ["green key follows its own choice", "chroma", { chroma: "second", stream: "first" }, English, []],
  ] as const)("%s", (_name, target, languages, first, second) => {
    const state = live(verse(2), languages);
    const view =
      target === "main" ? (
        <ProgramView state={state} now={0} still />
      ) : (
        <OverlayView state={state} now={0} chroma={target === "chroma"} forceLowerThird={target === "lower-third"} />
      );
    const { container } = render(view);
    expect(shown(container)).toEqual({ first, second });
  });

  it("going V2 → V3 → V2 shows each slide's own translation, and a slide without one alone", () => {
    const { container, rerender } = render(<ProgramView state={live(verse(2), {})} now={0} still />);
    const steps = [verse(3, false), verse(2), verse(3), verse(2)];
    const seen = [shown(container).second.at(-1)];
    for (const slide of steps) {
      rerender(<ProgramView state={live(slide, {})} now={0} still />);
      // The leaving slide may still be drawn while it fades: read the entering one.
      const layers = container.querySelectorAll<HTMLElement>(`[data-identity="${slide.id}"]`);
      const current = layers[layers.length - 1];
      expect(current.querySelector(".slide-song-text")?.textContent).toContain(`Couplet ${slide.id.slice(1)}`);
      seen.push(current.querySelector(".slide-song-second > div:last-child")?.textContent ?? undefined);
    }
    expect(seen).toEqual(["second line 2", undefined, "second line 2", "second line 3", "second line 2"]);
  });

  it("a song in one language draws as it always has", () => {
    const { container } = render(<ProgramView state={live(verse(1, false), { main: "second" })} now={0} still />);
    expect(container.querySelector("[data-layout]")?.getAttribute("data-layout")).toBe("song");
    expect(container.querySelector(".slide-song-second")).toBeNull();
  });

  it.each([
    ["stacked", undefined, "song-stacked"],
    ["split", "split", "song-split"],
  ] as const)("the two languages %s", (_name, dualLayout, layout) => {
    const { container } = render(<SlideView slide={{ ...verse(1), dualLayout }} now={0} programAt={0} />);
    expect(container.querySelector("[data-layout]")?.getAttribute("data-layout")).toBe(layout);
    const [first, second] = [...container.querySelectorAll<HTMLElement>(".slide-song-text")];
    expect([first.lang, second.lang]).toEqual(["fr", "en"]);
    expect(parseFloat(second.style.fontSize)).toBeLessThan(parseFloat(first.style.fontSize));
  });
});
