import { describe, expect, it } from "vitest";
import type { Item, Playlist, Slide } from "../content/model";
import { exportGroups, exportLines, fileSlug, itemRecordJson, itemsToMarkdown, playlistItems } from "./exportText";

function slide(label: string, lines: string[], extra: Partial<Slide> = {}): Slide {
  return { id: label, kind: "song", section: "verse", label, text: { lines }, ...extra };
}

function item(kind: Item["kind"], title: string, slides: Slide[]): Item {
  return { id: title, kind, title, slides, createdAt: 0, updatedAt: 0 };
}

const scripture = (reference: string, lines: string[], secondary?: Slide["secondary"]): Slide => ({
  ...slide(reference, lines),
  kind: "scripture",
  section: "scripture",
  text: { lines, reference, version: "LSG" },
  secondary,
});

describe("fileSlug", () => {
  it.each([
    ["Culte du dimanche", "culte-du-dimanche"],
    ["Tu es la lumière", "tu-es-la-lumiere"],
    ["Jean 3:16-18 · LSG + KJV", "jean-3-16-18-lsg-kjv"],
    ["Été_2025 -- fête", "ete_2025-fete"],
    ["Ἐν ἀρχῇ ἦν ὁ λόγος", "corvela"],
    ["", "corvela"],
  ])("%s → %s", (title, slug) => expect(fileSlug(title)).toBe(slug));
});

describe("exportLines", () => {
  const countdown = (countdownSec: number | undefined, title?: string): Slide => ({ ...slide("5:00", []), kind: "countdown", section: "countdown", countdownSec, title });
  it.each([
    [countdown(300, "Le culte commence dans"), ["Le culte commence dans (5 min)"]],
    [countdown(90, "Début"), ["Début (2 min)"]],
    [countdown(89), [" (1 min)"]],
    [countdown(undefined, "Pause"), ["Pause (0 min)"]],
    [slide("Annonce", ["Mercredi 19 h"], { title: "Cette semaine" }), ["Cette semaine", "Mercredi 19 h"]],
    [slide("Annonce", ["Seule ligne"], { title: "" }), ["Seule ligne"]],
    [
      scripture("Jean 3:16", ["Car Dieu a tant aimé", "le monde"], { lines: ["For God so loved", "the world"], version: "KJV" }),
      ["Car Dieu a tant aimé", "le monde", "— For God so loved the world (KJV)"],
    ],
  ])("%#", (input, lines) => expect(exportLines(input)).toEqual(lines));
});

describe("exportGroups", () => {
  const pieces = [slide("Couplet 1 (1/2)", ["a", "b"]), slide("Couplet 1 (2/2)", ["c"]), slide("Refrain", ["r"])];

  it("joins the pieces of one song section, and keeps them apart elsewhere", () => {
    expect(exportGroups(item("song", "Chant", pieces))).toEqual([
      { label: "Couplet 1", lines: ["a", "b", "c"] },
      { label: "Refrain", lines: ["r"] },
    ]);
    expect(exportGroups(item("announcement", "Annonces", pieces)).map((group) => [group.label, group.lines])).toEqual([
      ["Couplet 1", ["a", "b"]],
      ["Couplet 1", ["c"]],
      ["Refrain", ["r"]],
    ]);
  });

  it("prints a chorus that stands apart each time it comes", () => {
    const song = item("song", "Chant", [slide("Refrain", ["r"]), slide("Couplet 2", ["v"]), slide("Refrain", ["r"])]);
    expect(exportGroups(song).map((group) => group.label)).toEqual(["Refrain", "Couplet 2", "Refrain"]);
  });

  it("carries the reference with its version, and none without a reference", () => {
    const noVersion = { ...scripture("Ps 23:1", ["x"]), text: { lines: ["x"], reference: "Ps 23:1" } };
    const groups = exportGroups(item("scripture", "Versets", [scripture("Jean 3:16", ["x"]), noVersion, slide("Verset", ["y"])]));
    expect(groups.map((group) => group.reference)).toEqual(["Jean 3:16 (LSG)", "Ps 23:1", undefined]);
  });

  it("only strips a piece count at the very end", () => {
    const labels = exportGroups(item("announcement", "A", [slide("Pont (1/2) fin", []), slide("Pont(1/2)", []), slide("Pont (a/2)", [])])).map((group) => group.label);
    expect(labels).toEqual(["Pont (1/2) fin", "Pont(1/2)", "Pont (a/2)"]);
  });
});

describe("itemsToMarkdown", () => {
  const song = item("song", "Tu es la lumière", [slide("Couplet 1 (1/2)", ["Ligne 1", "Ligne 2"]), slide("Couplet 1 (2/2)", ["Ligne 3"]), slide("Refrain", ["Tu es la lumière"])]);
  const verses = item("scripture", "Jean 3:16 · LSG + KJV", [
    scripture("Jean 3:16", ["Car Dieu", "a tant aimé"], { lines: ["For God", "so loved"], version: "KJV" }),
    { ...scripture("", ["Sans référence"]), label: "Verset", text: { lines: ["Sans référence"] } },
  ]);

  it("writes an item: bold groups with hard line breaks, and no trailing spaces at the very end", () => {
    expect(itemsToMarkdown([song])).toBe(
      ["# Tu es la lumière", "", "**Couplet 1**", "Ligne 1  ", "Ligne 2  ", "Ligne 3  ", "", "**Refrain**", "Tu es la lumière", ""].join("\n"),
    );
  });

  it("quotes scripture with its reference (the label when there is none)", () => {
    expect(itemsToMarkdown([verses])).toBe(
      [
        "# Jean 3:16 · LSG + KJV",
        "",
        "> Car Dieu a tant aimé — For God so loved (KJV)",
        "> — *Jean 3:16 (LSG)*",
        "",
        "> Sans référence",
        "> — *Verset*",
        "",
      ].join("\n"),
    );
  });

  it("heads the playlist with its name and titles each item with ##", () => {
    const text = itemsToMarkdown([song, verses], "Culte du dimanche");
    expect(text.startsWith("# Culte du dimanche\n\n## Tu es la lumière\n\n**Couplet 1**\n")).toBe(true);
    expect(text).toContain("\n## Jean 3:16 · LSG + KJV\n\n> Car Dieu");
    expect(text.endsWith("> — *Verset*\n")).toBe(true);
  });

  it("gives the heading alone for an empty playlist", () => {
    expect(itemsToMarkdown([], "Vide")).toBe("# Vide\n");
  });

  // Every text that goes in is shown as text: no tag of it can reach a viewer that renders HTML.
  const script = "</title><script>alert(1)</script>";
  it.each([
    ["the playlist's name", itemsToMarkdown([], `Culte ${script}`), "# Culte &lt;/title>&lt;script>alert(1)&lt;/script>"],
    ["an item's title", itemsToMarkdown([item("song", `T${script}`, [])]), "# T&lt;/title>&lt;script>"],
    ["a label", itemsToMarkdown([item("song", "Chant", [slide(`R<img src=x onerror=alert(1)>`, ["l"])])]), "**R&lt;img src=x onerror=alert(1)>**"],
    ["a line", itemsToMarkdown([item("song", "Chant", [slide("R", [`a ${script}`])])]), "a &lt;/title>&lt;script>alert(1)&lt;/script>"],
    ["a reference", itemsToMarkdown([item("scripture", "V", [scripture(`Jean<b>3`, ["x"])])]), "> — *Jean&lt;b>3 (LSG)*"],
    ["a verse", itemsToMarkdown([item("scripture", "V", [scripture("Jean 1:1", [`x<script>`])])]), "> x&lt;script>"],
    ["an ampersand before an entity", itemsToMarkdown([item("song", "A &lt; B & C", [])]), "# A &amp;lt; B &amp; C"],
  ])("escapes %s", (_, text, expected) => {
    expect(text).toContain(expected);
    expect(text).not.toMatch(/<[a-z/!?]/i);
  });

  it("leaves ordinary text and quotes readable", () => {
    expect(itemsToMarkdown([item("song", "Père, à toi » 2 > 1", [slide("Refrain", ["« Saint » l'Éternel"])])])).toBe(
      "# Père, à toi » 2 > 1\n\n**Refrain**\n« Saint » l'Éternel\n",
    );
  });
});

describe("a bilingual song", () => {
  const en = (lines: string[]) => ({ lines, lang: "en" });
  const song = {
    ...item("song", "Grâce infinie", [
      slide("Couplet 1 (1/2)", ["Grâce infinie", "qui me sauva"], { secondary: en(["Amazing grace", "that saved me"]) }),
      slide("Couplet 1 (2/2)", ["perdu jadis"], { secondary: en(["once lost"]) }),
      slide("Refrain", ["Gloire à *toi*"]),
    ]),
    languages: ["fr", "en"] as [string, string],
  };

  it("groups each verse's translation apart from its lines", () => {
    expect(exportGroups(song)).toEqual([
      { label: "Couplet 1", lines: ["Grâce infinie", "qui me sauva", "perdu jadis"], secondLines: ["Amazing grace", "that saved me", "once lost"] },
      { label: "Refrain", lines: ["Gloire à *toi*"] },
    ]);
  });

  it("writes the translation in italics under its verse, in Markdown", () => {
    expect(itemsToMarkdown([song])).toBe(
      ["# Grâce infinie", "", "**Couplet 1**", "Grâce infinie  ", "qui me sauva  ", "perdu jadis  ", "", "*Amazing grace*  ", "*that saved me*  ", "*once lost*  ", "", "**Refrain**", "Gloire à *toi*", ""].join("\n"),
    );
  });

  it("keeps both languages in the JSON record", () => {
    const record = JSON.parse(itemRecordJson(song)).item;
    expect(record.languages).toEqual(["fr", "en"]);
    expect(record.slides[0].secondary).toEqual(en(["Amazing grace", "that saved me"]));
  });
});

describe("playlistItems and the JSON record", () => {
  it("maps ids to items, keeping repetitions and skipping ids without an item", () => {
    const a = item("song", "A", []);
    const b = item("song", "B", []);
    const playlist: Playlist = { id: "main", name: "P", itemIds: ["A", "gone", "B", "A"], updatedAt: 0 };
    expect(playlistItems(playlist, { A: a, B: b }).map((entry) => entry.title)).toEqual(["A", "B", "A"]);
  });

  it("writes the whole item under its format and version, indented by two spaces", () => {
    const record = item("song", "Chant", pieces());
    const text = itemRecordJson(record);
    expect(JSON.parse(text)).toEqual({ format: "corvela.item", version: 1, item: record });
    expect(text.split("\n")[1]).toBe('  "format": "corvela.item",');
  });
});

function pieces(): Slide[] {
  return [slide("Couplet 1", ["a"], { background: { type: "preset", id: "dawn" } })];
}
