import { describe, expect, it } from "vitest";
import { lyricsToText, splitLyrics } from "../content/lyrics";
import type { Item, Slide } from "../content/model";
import {
  countdownMinutes,
  editedTitle,
  editorSavedSlides,
  effectivePasteTitle,
  itemWithBackground,
  pastedItem,
  pasteNotice,
  previewSections,
  previewSlides,
  splitPaste,
  slideTooLargeText,
  withCountdownMinutes,
  withTextLines,
} from "./editing";

const countdown = (countdownSec?: number): Slide => ({ id: "c", kind: "countdown", section: "countdown", label: "5:00", title: "Le culte commence dans", text: { lines: [] }, countdownSec });
const announcement = (title: string | undefined, lines: string[] = ["Détails"]): Slide => ({ id: "a", kind: "announcement", section: "announcement", label: "Annonce", title, text: { lines } });

describe("a slide too large for the air", () => {
  // Counted in UTF-8 bytes with the title, as the server counts the state.
  it.each([
    ["a long announcement", announcement("Titre", ["a".repeat(200_000)]), false],
    ["300 000 letters", announcement("Titre", ["a".repeat(300_000)]), true],
    ["135 000 accented letters, 270 KB", announcement("Titre", ["é".repeat(135_000)]), true],
    ["a title as long as the text", announcement("t".repeat(140_000), ["a".repeat(140_000)]), true],
  ])("%s", (_, slide, refused) => {
    const text = slideTooLargeText(slide);
    if (!refused) return expect(text).toBeNull();
    expect(text).toMatch(/^Trop long pour l'antenne : \d+ Ko, le serveur en prend 256 Ko au plus\. Partagez ce texte entre plusieurs diapositives\.$/);
    expect(Number(/(\d+) Ko/.exec(text ?? "")?.[1])).toBeGreaterThan(256);
  });
});

describe("countdown minutes", () => {
  it.each([
    [300, 5],
    [undefined, 5],
    [90, 2],
    [10_800, 180],
  ])("%s seconds show %s minutes", (seconds, minutes) => {
    expect(countdownMinutes(countdown(seconds))).toBe(minutes);
  });

  it.each([
    ["200", 10_800, "180:00"],
    ["0", 60, "1:00"],
    ["", 60, "1:00"],
    ["abc", 60, "1:00"],
    ["-5", 60, "1:00"],
    ["12", 720, "12:00"],
    ["180", 10_800, "180:00"],
  ])("typing %j stores %s seconds and the label %s", (typed, seconds, label) => {
    const changed = withCountdownMinutes(countdown(300), typed);
    expect([changed.countdownSec, changed.label]).toEqual([seconds, label]);
  });
});

describe("a countdown's title", () => {
  const item = (title: string, kind: Item["kind"] = "countdown") => ({ kind, title });
  it.each([
    ["the template's title follows the minutes", item("Compte à rebours 5 min"), 120, "Compte à rebours 2 min"],
    ["and again after a first change", item("Compte à rebours 2 min"), 900, "Compte à rebours 15 min"],
    ["a title of the operator's own stays", item("Avant le culte"), 120, "Avant le culte"],
    ["a title that only starts like the template stays", item("Compte à rebours 5 min avant la louange"), 120, "Compte à rebours 5 min avant la louange"],
    ["an announcement keeps its title", item("Compte à rebours 5 min", "announcement"), 120, "Compte à rebours 5 min"],
  ])("%s", (_case, edited, seconds, title) => {
    expect(editedTitle(edited, [countdown(seconds)])).toBe(title);
  });
});

describe("slide editor save", () => {
  it.each([
    ["a 30-character title is cut to 24", "Repas paroissial du dimanche !", "Repas paroissial du dima"],
    ["an empty title", "", "Annonce"],
    ["a blank title", "   ", "Annonce"],
    ["no title", undefined, "Annonce"],
  ])("announcement label: %s", (_name, title, label) => {
    const [saved] = editorSavedSlides([announcement(title)]);
    expect(saved.label).toBe(label);
    expect(saved.label.length).toBeLessThanOrEqual(24);
  });

  it("never splits a surrogate pair at the cut", () => {
    expect(editorSavedSlides([announcement(`${"x".repeat(23)}😀 la suite`)])[0].label).toBe("x".repeat(23));
  });

  it("keeps other slides' labels and only the lines that hold text, nothing else of the text", () => {
    const typed = withTextLines({ ...announcement("Repas"), kind: "song", section: "verse", label: "Couplet 1", text: { lines: [], reference: "Jn 3:16" } }, "un\n\n   \ndeux\n");
    expect(typed.text.lines).toEqual(["un", "", "   ", "deux", ""]);
    const [saved, savedCountdown] = editorSavedSlides([typed, countdown(600)]);
    expect(saved.label).toBe("Couplet 1");
    expect(saved.text).toEqual({ lines: ["un", "deux"] });
    expect(savedCountdown).toMatchObject({ label: "5:00", countdownSec: 600, text: { lines: [] } });
  });
});

describe("item background", () => {
  const item: Item = {
    id: "i",
    kind: "song",
    title: "Chant",
    background: { type: "color", color: "#000" },
    slides: [
      { ...announcement("a"), id: "1", background: { type: "preset", id: "dawn" } },
      { ...announcement("b"), id: "2", background: { type: "preset", id: "ocean" } },
    ],
    createdAt: 1,
    updatedAt: 1,
  };

  it.each([
    ["Fond global", undefined],
    ["a preset", { type: "preset", id: "forest" } as const],
  ])("%s replaces every per-slide background", (_name, background) => {
    const changed = itemWithBackground(item, background);
    expect(changed.background).toEqual(background);
    expect("background" in changed).toBe(background !== undefined);
    expect(changed.slides.map((slide) => "background" in slide)).toEqual([false, false]);
    expect(item.slides[0].background).toEqual({ type: "preset", id: "dawn" });
  });
});

describe("paste dialog", () => {
  it.each([
    ["the typed title, trimmed", "  Mon titre ", { title: "Détecté", mode: "song" }, "Édité", "Mon titre"],
    ["the detected title", "", { title: "Détecté", mode: "song" }, "Édité", "Détecté"],
    ["a blank field counts as empty", "   ", { title: "Détecté", mode: "song" }, undefined, "Détecté"],
    ["the edited song's title", "", { mode: "song" }, "Édité", "Édité"],
    ["prose without any title", "", { mode: "prose" }, undefined, "Texte"],
    ["a song without any title", "", { mode: "song" }, undefined, "Nouveau chant"],
  ] as const)("effective title: %s", (_name, typed, split, edited, title) => {
    expect(effectivePasteTitle(typed, split, edited)).toBe(title);
  });

  it("previews prose as announcement slides p0, p1 … and saves them as song slides with new ids", () => {
    const long = "Une phrase assez longue pour que le texte soit lu comme un discours et non comme un chant. ".repeat(3);
    const split = splitLyrics(`${long}\n\n${long}`);
    expect(split.mode).toBe("prose");
    const preview = previewSlides(split);
    expect(preview.map((slide) => [slide.id, slide.kind, slide.section])).toEqual(
      split.slides.map((_, index) => [`p${index}`, "announcement", "announcement"]),
    );
    const saved = pastedItem(preview, "Texte", undefined, 42);
    expect(saved).toMatchObject({ kind: "song", title: "Texte", createdAt: 42, updatedAt: 42 });
    expect(saved.slides.every((slide) => slide.kind === "song" && slide.section === "announcement" && !slide.id.startsWith("p"))).toBe(true);
    expect(new Set(saved.slides.map((slide) => slide.id)).size).toBe(saved.slides.length);
    expect(saved.slides.map((slide) => slide.label)).toEqual(split.slides.map((slide) => slide.label));
  });

  it("an edited song keeps its id, background and creation time, and takes the new title and slides", () => {
    const edited: Item = { id: "s", kind: "song", title: "Ancien", slides: [], background: { type: "preset", id: "ember" }, createdAt: 5, updatedAt: 5 };
    const preview = previewSlides(splitLyrics("Refrain\nla la\n\nCouplet 1\nun\ndeux"));
    expect(preview.map((slide) => slide.kind)).toEqual(["song", "song"]);
    const saved = pastedItem(preview, "Nouveau", edited, 9);
    expect(saved).toMatchObject({ id: "s", title: "Nouveau", background: { type: "preset", id: "ember" }, createdAt: 5, updatedAt: 9 });
    expect(saved.slides.map((slide) => [slide.label, slide.text.lines])).toEqual([
      ["Refrain", ["la la"]],
      ["Couplet 1", ["un", "deux"]],
    ]);
  });

  it("chips list each section once, in order of first appearance", () => {
    const sections = previewSections(previewSlides(splitLyrics("Couplet 1\na\n\nRefrain\nb\n\nCouplet 2\nc\n\nRefrain\n\nPont\nd")));
    expect(sections).toEqual([
      { section: "verse", label: "Couplet" },
      { section: "chorus", label: "Refrain" },
      { section: "bridge", label: "Pont" },
    ]);
  });

  it.each([
    [true, "Paroles mises à jour"],
    [false, "« Mon chant » créé · 3 diapositives"],
  ])("notice when editing is %s", (editing, text) => {
    expect(pasteNotice(editing, "Mon chant", 3)).toBe(text);
  });
});

describe("chords in pasted lyrics", () => {
  const pasted = ["Couplet 1", "[G]Amazing [C]grace, how [G]sweet the sound", "That saved a wretch like me", "", "Refrain", "[D]Alléluia, [G]alléluia"].join("\n");

  it("takes the brackets out of the words and keeps them per slide, line for line", () => {
    const { split, chords } = splitPaste(pasted, { maxLines: 4 });
    const slides = previewSlides(split, chords);
    expect(slides.map((slide) => slide.text.lines)).toEqual([["Amazing grace, how sweet the sound", "That saved a wretch like me"], ["Alléluia, alléluia"]]);
    expect(slides.map((slide) => slide.chords)).toEqual([["[G]Amazing [C]grace, how [G]sweet the sound", ""], ["[D]Alléluia, [G]alléluia"]]);
  });

  it("gives no chords to a paste without any", () => {
    const { split, chords } = splitPaste("Couplet 1\nTa grâce me suffit\n\nRefrain\nAlléluia", { maxLines: 4 });
    expect(previewSlides(split, chords).some((slide) => "chords" in slide)).toBe(false);
  });

  it("keeps the chords through the lyrics editor: the text it opens with splits back to the same slides", () => {
    const first = splitPaste(pasted, { maxLines: 4 });
    const saved = pastedItem(previewSlides(first.split, first.chords), "Amazing Grace", undefined, 1);
    const again = splitPaste(lyricsToText(saved, { chords: true }), { maxLines: 4 });
    const reopened = previewSlides(again.split, again.chords);
    expect(reopened.map(({ text, chords, label }) => ({ lines: text.lines, chords, label }))).toEqual(saved.slides.map(({ text, chords, label }) => ({ lines: text.lines, chords, label })));
    // Without the option, the text holds the words alone (what exports use).
    expect(lyricsToText(saved)).not.toContain("[G]");
  });
});
