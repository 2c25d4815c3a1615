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
import { formatClock } from "./stageText";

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

describe("StageView layouts", () => {
  const verse: Slide = {
    id: "s-v1",
    kind: "song",
    section: "verse",
    label: "Couplet 1",
    text: { lines: ["Amazing grace, how sweet the sound", "", "That saved a wretch like me"] },
    chords: ["[G]Amazing [G7]grace, how [C]sweet the [G]sound", "[D] [D7]", "That saved a [G]wretch like [D]me"],
  };
  const chorus: Slide = {
    id: "s-r",
    kind: "song",
    section: "chorus",
    label: "Refrain",
    text: { lines: ["When we've been there"] },
    chords: ["[C]When we've been [G]there"],
  };
  const verse2: Slide = { ...verse, id: "s-v2", label: "Couplet 2", text: { lines: ["Twas grace that taught"] }, chords: ["[G]Twas grace that [C]taught"] };
  const song = (over: Partial<LiveState> = {}): LiveState => ({
    ...defaultLiveState(1000),
    program: verse2,
    next: chorus,
    index: 2,
    programAt: 1000,
    item: {
      id: "amazing",
      title: "Amazing Grace",
      slides: [verse, chorus, verse2, { ...chorus, id: "s-r2" }].map((slide) => ({ id: slide.id, label: slide.label, section: slide.section, excerpt: "" })),
      music: { key: "G", transpose: 2, capo: 0 },
      following: "Annonces",
    },
    ...over,
  });
  const stage = (state: LiveState, layout?: "paroles" | "musiciens" | "orateur") =>
    render(<StageView state={state} now={5000} status="online" layout={layout} />).container;
  const chordNames = (root: HTMLElement) => [...root.querySelectorAll(".stage-chord-name")].map((el) => el.textContent);

  it.each([
    ["both", "paroles", ["Twas grace that taught", "C'est la grâce"], []],
    ["first", "paroles", ["Twas grace that taught"], []],
    ["second", "paroles", ["C'est la grâce"], []],
    ["both", "musiciens", ["Twas grace that taught", "", "C'est la grâce"], ["A", "D"]],
    ["second", "musiciens", ["C'est la grâce"], []],
  ] as const)("a translated slide with the stage on %s, %s: the lines, and chords over the original only", (choice, layout, lines, chords) => {
    const translated = { ...verse2, secondary: { lines: ["C'est la grâce"], lang: "fr" } };
    const root = stage(song({ program: translated, songLanguages: { stage: choice } }), layout);
    const current = root.querySelector<HTMLElement>("[data-testid='stage-current']")!;
    const words = (line: Element) => {
      const copy = line.cloneNode(true) as Element;
      copy.querySelectorAll(".stage-chord").forEach((chord) => chord.remove());
      return (copy.textContent ?? "").replace(/\u00a0/gu, "");
    };
    const chordLines = [...current.querySelectorAll(".stage-chord-line")];
    const shown = chordLines.length > 0 ? chordLines.map(words) : (current.textContent ?? "").split("\n");
    expect(shown.map((line) => line.trim())).toEqual([...lines]);
    expect(chordNames(current)).toEqual([...chords]);
  });

  it("paroles, and an absent layout, show the words alone as before", () => {
    for (const layout of ["paroles", undefined] as const) {
      const root = stage(song(), layout);
      expect(root.querySelector(".stage-current-text")?.textContent).toBe("Twas grace that taught");
      expect(root.querySelector(".stage-next-text")?.textContent).toBe("When we've been there");
      expect(root.querySelector(".stage-chord, .stage-sequence, .stage-key")).toBeNull();
      expect(root.textContent).not.toMatch(/\bA\b|Tonalité/u);
      cleanup();
    }
  });

  it("musiciens puts the transposed chords over the words, each on the piece it starts", () => {
    const root = stage(song({ program: verse, next: verse2, index: 0 }), "musiciens");
    expect(chordNames(root.querySelector(".stage-current-text")!)).toEqual(["A", "A7", "D", "A", "E", "E7", "A", "E"]);
    const lines = [...root.querySelectorAll(".stage-current-text .stage-chord-line")];
    expect(lines.map((line) => line.className)).toEqual(["stage-chord-line", "stage-chord-line is-chords-only", "stage-chord-line"]);
    // Every piece's words under its chord, the whole line read back in order.
    const pieces = [...lines[0].querySelectorAll(".stage-chord-piece")].map((piece) => [
      piece.querySelector(".stage-chord")?.textContent,
      piece.querySelector(".stage-chord-lyric")?.textContent,
    ]);
    expect(pieces).toEqual([
      ["A", "Amazing"],
      ["A7", "grace,"],
      ["", "how"],
      ["D", "sweet"],
      ["", "the"],
      ["A", "sound"],
    ]);
    const words = lines[0].cloneNode(true) as HTMLElement;
    words.querySelectorAll(".stage-chord").forEach((chord) => chord.remove());
    expect(words.textContent).toBe("Amazing grace, how sweet the sound");
    const chorded = [...lines[2].querySelectorAll(".stage-chord-piece")].filter((piece) => piece.querySelector(".stage-chord")?.textContent);
    expect(chorded.map((piece) => piece.querySelector(".stage-chord-lyric")?.textContent)).toEqual(["wretch", "me"]);
    // The next slide's first line, with its own chords.
    expect(chordNames(root.querySelector(".stage-next-text")!)).toEqual(["A", "D"]);
    expect(root.querySelector(".stage-next-text .stage-chord-line")?.textContent).toBe("ATwas grace that Dtaught");
  });

  it.each([
    ["up a tone", { key: "G", transpose: 2, capo: 0 }, undefined, "Tonalité\u00a0: A"],
    ["under a capo", { key: "G", transpose: 2, capo: 2 }, undefined, "Tonalité\u00a0: A · Capo 2 (formes\u00a0: G)"],
    ["in French notation", { key: "G", transpose: 0, capo: 0 }, "fr" as const, "Tonalité\u00a0: Sol"],
  ])("musiciens tells the key %s", (_name, music, chordNotation, text) => {
    const state = song({ chordNotation });
    const root = stage({ ...state, item: { ...state.item!, music } }, "musiciens");
    expect(root.querySelector("[data-testid='stage-key']")?.textContent).toBe(text);
  });

  it("musiciens writes the chords in French notation when the room asks for it", () => {
    const state = song({ chordNotation: "fr" });
    const root = stage({ ...state, item: { ...state.item!, music: { key: "G", transpose: 0, capo: 0 } } }, "musiciens");
    expect(chordNames(root.querySelector(".stage-current-text")!)).toEqual(["Sol", "Do"]);
  });

  it.each([
    [0, "C1"],
    [1, "R"],
    [2, "C2"],
    [3, "R"],
  ])("musiciens lists the song's order with slide %i live", (index, liveTag) => {
    const root = stage(song({ index }), "musiciens");
    const tags = [...root.querySelectorAll(".stage-sequence-tag")];
    expect(tags.map((tag) => tag.textContent)).toEqual(["C1", "R", "C2", "R"]);
    const live = tags.filter((tag) => tag.classList.contains("is-live"));
    expect(live.map((tag) => [tags.indexOf(tag), tag.textContent])).toEqual([[index, liveTag]]);
    expect(live[0].getAttribute("aria-current")).toBe("step");
  });

  it("musiciens shows a slide without chords as plain words, and no key for an item without music", () => {
    const announcement: Slide = { id: "a", kind: "announcement", section: "announcement", label: "Texte 1", text: { lines: ["Repas partagé"] } };
    const root = stage({ ...defaultLiveState(0), program: announcement, index: 0, item: { id: "x", title: "Infos", slides: [] } }, "musiciens");
    expect(root.querySelector(".stage-current-text")?.textContent).toBe("Repas partagé");
    expect(root.querySelector(".stage-chord, [data-testid='stage-key'], .stage-sequence")).toBeNull();
  });

  it("musiciens does not put this song's chords on the next item's slide", () => {
    const other: Slide = { ...chorus, id: "elsewhere" };
    const root = stage(song({ next: other }), "musiciens");
    expect(root.querySelector(".stage-next-text")?.textContent).toBe("When we've been there");
    expect(root.querySelector(".stage-next-text .stage-chord")).toBeNull();
  });

  it("orateur shows the clock large, the stopwatch, the message, the slide and the next item, without chords", () => {
    const state = song({ stage: { message: "Encore 5 minutes", timer: { running: true, startedAt: 0, elapsedMs: 60_000 } } });
    const root = stage(state, "orateur");
    expect(root.querySelector(".stage-speaker-clock")?.textContent).toBe(formatClock(5000));
    expect(root.querySelector("[data-testid='stage-stopwatch']")?.textContent).toBe("⏱ 1:05");
    expect(root.querySelector(".stage-message")?.textContent).toBe("Encore 5 minutes");
    expect(root.querySelector(".stage-current-text")?.textContent).toBe("Twas grace that taught");
    expect(root.querySelector("[data-testid='stage-following']")?.textContent).toBe("Ensuite\u00a0: Annonces");
    expect(root.querySelector(".stage-chord, .stage-key")).toBeNull();
  });

  it("orateur says so when nothing follows", () => {
    const state = song();
    const root = stage({ ...state, item: { ...state.item!, following: undefined } }, "orateur");
    expect(root.querySelector("[data-testid='stage-following']")?.textContent).toBe("Ensuite\u00a0: —");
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
