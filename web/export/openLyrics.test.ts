// @vitest-environment jsdom
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { Item, SectionKind, Slide } from "../content/model";
import { OpenLyricsNamespace, chordLineXml, openLyricsXml, openLyricsZip, songVerses } from "./openLyrics";

let counter = 0;
const slide = (section: SectionKind, label: string, lines: string[], chords?: string[]): Slide => ({
  id: `s${++counter}`,
  kind: "song",
  section,
  label,
  text: { lines },
  ...(chords ? { chords } : {}),
});

const chorus = () => slide("chorus", "Refrain", ["À toi la gloire,", "Ô Ressuscité !"]);
const hymn: Item = {
  id: "atg",
  kind: "song",
  title: "À toi la gloire",
  slides: [
    slide("verse", "Couplet 1", ["Brillant de gloire,", "L'ange est descendu"], ["[D]Brillant de [A]gloire,", "L'ange est des[D]cendu"]),
    chorus(),
    slide("verse", "Couplet 2", ["Vois-le paraître :", "C'est lui, c'est Jésus"]),
    chorus(),
  ],
  song: { authors: ["Edmond Budry"], copyright: "Domaine public", ccli: "123456", book: "ATG", number: "181", verseOrder: ["v1", "c", "v2", "c"], source: "openlyrics" },
  createdAt: 1,
  updatedAt: Date.UTC(2026, 11, 24, 20, 0, 0),
};

function parse(xml: string): Document {
  const doc = new DOMParser().parseFromString(xml, "application/xml");
  expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
  return doc;
}
const texts = (doc: Document, tag: string) => [...doc.getElementsByTagName(tag)].map((el) => el.textContent);

describe("one song as OpenLyrics 0.9", () => {
  const doc = parse(openLyricsXml(hymn, "1.2.3"));

  it("is a 0.9 song document in the format's namespace", () => {
    const song = doc.documentElement;
    expect([song.localName, song.namespaceURI, song.getAttribute("version")]).toEqual(["song", OpenLyricsNamespace, "0.9"]);
    expect(song.getAttribute("createdIn")).toBe("Corvela 1.2.3");
    expect(song.getAttribute("modifiedDate")).toBe("2026-12-24T20:00:00");
  });

  it("keeps the song's facts", () => {
    expect(texts(doc, "title")).toEqual(["À toi la gloire"]);
    expect(texts(doc, "author")).toEqual(["Edmond Budry"]);
    expect(texts(doc, "copyright")).toEqual(["Domaine public"]);
    expect(texts(doc, "ccliNo")).toEqual(["123456"]);
    const book = doc.getElementsByTagName("songbook")[0];
    expect([book.getAttribute("name"), book.getAttribute("entry")]).toEqual(["ATG", "181"]);
  });

  it("writes a repeated chorus once and names it twice in the order", () => {
    expect(texts(doc, "verseOrder")).toEqual(["v1 c v2 c"]);
    expect([...doc.getElementsByTagName("verse")].map((verse) => verse.getAttribute("name"))).toEqual(["v1", "c", "v2"]);
  });

  it("puts chords inline where the chord line has them, and lines apart with <br/>", () => {
    const first = doc.getElementsByTagName("lines")[0];
    expect(first.textContent).toBe("Brillant de gloire,L'ange est descendu");
    expect([...first.getElementsByTagName("chord")].map((chord) => chord.getAttribute("name"))).toEqual(["D", "A", "D"]);
    expect(first.getElementsByTagName("br")).toHaveLength(1);
    expect(doc.getElementsByTagName("lines")[1].getElementsByTagName("chord")).toHaveLength(0);
  });
});

describe("verse names from the slides", () => {
  const cases: { name: string; slides: Slide[]; verses: string[]; order: string[]; linesPerVerse?: number[] }[] = [
    {
      name: "the parts of a cut verse are one verse with a group of lines each",
      slides: [slide("verse", "Couplet 1 (1/2)", ["a"]), slide("verse", "Couplet 1 (2/2)", ["b"]), slide("chorus", "Refrain", ["r"])],
      verses: ["v1", "c"],
      order: ["v1", "c"],
      linesPerVerse: [2, 1],
    },
    {
      name: "every section has its letter",
      slides: [slide("intro", "Intro", ["i"]), slide("prechorus", "Pré-refrain", ["p"]), slide("bridge", "Pont", ["b"]), slide("tag", "Tag", ["t"]), slide("outro", "Final", ["e"])],
      verses: ["i", "p", "b", "o", "e"],
      order: ["i", "p", "b", "o", "e"],
    },
    {
      name: "two different choruses get two names",
      slides: [slide("chorus", "Refrain", ["un"]), slide("chorus", "Refrain", ["deux"]), slide("chorus", "Refrain", ["un"])],
      verses: ["c", "c2"],
      order: ["c", "c2", "c"],
    },
    {
      name: "a lone part label is a slide of its own",
      slides: [slide("verse", "Couplet 3 (2/2)", ["x"])],
      verses: ["v3"],
      order: ["v3"],
    },
    {
      name: "the ending sung twice keeps both",
      slides: [slide("outro", "Final", ["amen"]), slide("outro", "Final", ["amen"])],
      verses: ["e"],
      order: ["e", "e"],
    },
  ];

  it.each(cases)("$name", ({ slides, verses, order, linesPerVerse }) => {
    const found = songVerses({ slides });
    expect(found.verses.map((verse) => verse.name)).toEqual(verses);
    expect(found.order).toEqual(order);
    if (linesPerVerse) expect(found.verses.map((verse) => verse.slides.length)).toEqual(linesPerVerse);
  });
});

describe("text that needs escaping", () => {
  it.each([
    ["[G]Toi & moi <ensemble>", '<chord name="G"/>Toi &amp; moi &lt;ensemble&gt;'],
    ["sans accord", "sans accord"],
    ["fin[Em7]", 'fin<chord name="Em7"/>'],
  ])("%s", (line, xml) => {
    expect(chordLineXml(line)).toBe(xml);
  });

  it("a modification stamp out of the calendar is left out", () => {
    expect(parse(openLyricsXml({ ...hymn, updatedAt: 9e15 }, "1")).documentElement.hasAttribute("modifiedDate")).toBe(false);
  });

  it("a title with markup stays a well-formed document", () => {
    const doc = parse(openLyricsXml({ ...hymn, title: 'Louange "<Dieu>" & fils', song: undefined }, "1"));
    expect(texts(doc, "title")).toEqual(['Louange "<Dieu>" & fils']);
    expect(doc.getElementsByTagName("authors")).toHaveLength(0);
  });
});

describe("the zip", () => {
  it("holds every song and nothing else, one file per song even when titles collide", () => {
    const notice: Item = { id: "n", kind: "announcement", title: "Annonce", slides: [], createdAt: 1, updatedAt: 1 };
    const { zip, songs } = openLyricsZip([hymn, notice, { ...hymn, id: "b" }, { ...hymn, id: "c", title: "A/B: ?" }], "1");
    const files = unzipSync(zip);
    expect(songs).toBe(3);
    expect(Object.keys(files).sort()).toEqual(["A B.xml", "À toi la gloire (2).xml", "À toi la gloire.xml"]);
    for (const bytes of Object.values(files)) parse(strFromU8(bytes));
  });
});
