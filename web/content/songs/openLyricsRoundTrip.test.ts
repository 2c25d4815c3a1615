// Songs exported as OpenLyrics and imported again are the same songs: slides,
// sections, labels, chords and facts. The songs come in through the readers
// first, so the export is tried on what an import really makes.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import initSqlJs from "sql.js";
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { Item } from "../model";
import { itemRecordJson } from "../../export/exportText";
import { openLyricsZip } from "../../export/openLyrics";
import { importSongFiles } from "./songImport";

const loadSql = () => initSqlJs();
const fixtures = join(__dirname, "fixtures");

// What must survive: everything but ids, stamps and where the song came from;
// verse ids come back as OpenLyrics writes them ("V1" of another format is "v1").
const kept = (item: Item) => ({
  title: item.title,
  slides: item.slides.map(({ section, label, text, chords }) => ({ section, label, lines: text.lines, chords: chords ?? [] })),
  song: { ...item.song, source: undefined, verseOrder: item.song?.verseOrder?.map((id) => id.toLowerCase()) },
});

describe("OpenLyrics export then import", () => {
  it("gives back every song with its slides, sections, chords and facts", async () => {
    const files = readdirSync(fixtures).map((name) => ({ name, bytes: new Uint8Array(readFileSync(join(fixtures, name))) }));
    const first = await importSongFiles(files, { loadSql });
    expect(first.failures).toEqual([]);
    expect(first.items.length).toBeGreaterThan(4);
    expect(first.items.some((item) => item.slides.some((slide) => slide.chords?.some((line) => line.includes("["))))).toBe(true);

    const { zip, songs } = openLyricsZip(first.items, "0.0.0");
    expect(songs).toBe(first.items.length);
    const again = await importSongFiles([{ name: "chants.zip", bytes: zip }], { loadSql });
    expect(again.failures).toEqual([]);
    // The archive holds one file per song, not in the order they came.
    const sorted = (items: Item[]) => items.map(kept).sort((a, b) => JSON.stringify(a).localeCompare(JSON.stringify(b)));
    expect(sorted(again.items)).toEqual(sorted(first.items));
  });
});

describe("a song in two languages, OpenLyrics in and out", () => {
  const song = (lyrics: string) =>
    `<?xml version="1.0" encoding="UTF-8"?><song xmlns="http://openlyrics.info/namespace/2009/song" version="0.9"><properties><titles><title>À toi la gloire</title></titles><verseOrder>v1 c v2 c</verseOrder></properties><lyrics>${lyrics}</lyrics></song>`;
  const importXml = async (xml: string) => {
    const result = await importSongFiles([{ name: "chant.xml", bytes: new TextEncoder().encode(xml) }], { loadSql });
    expect(result.failures).toEqual([]);
    return result.items[0];
  };
  const bilingual = (item: Item) => ({
    languages: item.languages,
    slides: item.slides.map((slide) => ({ label: slide.label, lines: slide.text.lines, lang: slide.text.lang, second: slide.secondary?.lines, secondLang: slide.secondary?.lang })),
  });

  const verse1 = ["Brillant de gloire,", "L'ange est descendu"];
  const chorus = ["À toi la gloire,", "Ô Ressuscité !"];
  const verse2 = ["Vois-le paraître :", "C'est lui, c'est Jésus"];
  const verse1En = ["Shining in glory,", "the angel came down"];
  const chorusEn = ["To you be the glory,", "risen One!"];
  const lines = (list: string[]) => `<lines>${list.join("<br/>")}</lines>`;

  it.each([
    [
      "one element per language",
      `<verse name="v1" lang="fr">${lines(verse1)}</verse><verse name="v1" lang="en">${lines(verse1En)}</verse><verse name="c" lang="fr">${lines(chorus)}</verse><verse name="c" lang="en">${lines(chorusEn)}</verse><verse name="v2" lang="fr">${lines(verse2)}</verse>`,
    ],
    [
      "a block of lines per language",
      `<verse name="v1"><lines lang="fr">${verse1.join("<br/>")}</lines><lines lang="en">${verse1En.join("<br/>")}</lines></verse><verse name="c"><lines lang="fr">${chorus.join("<br/>")}</lines><lines lang="en">${chorusEn.join("<br/>")}</lines></verse><verse name="v2"><lines lang="fr">${verse2.join("<br/>")}</lines></verse>`,
    ],
  ])("%s: both languages come in, the verse in French only keeps it alone, and go out and back the same", async (_name, lyrics) => {
    const first = await importXml(song(lyrics));
    expect(bilingual(first)).toEqual({
      languages: ["fr", "en"],
      slides: [
        { label: "Couplet 1", lines: verse1, lang: "fr", second: verse1En, secondLang: "en" },
        { label: "Refrain", lines: chorus, lang: "fr", second: chorusEn, secondLang: "en" },
        { label: "Couplet 2", lines: verse2, lang: "fr", second: undefined, secondLang: undefined },
        { label: "Refrain", lines: chorus, lang: "fr", second: chorusEn, secondLang: "en" },
      ],
    });
    const { zip } = openLyricsZip([first], "0.0.0");
    const again = await importSongFiles([{ name: "chants.zip", bytes: zip }], { loadSql });
    expect(again.failures).toEqual([]);
    expect(bilingual(again.items[0])).toEqual(bilingual(first));
  });

  it.each([
    ["a verse only in the second language keeps it as its text", `<verse name="v1" lang="fr">${lines(verse1)}</verse><verse name="c" lang="en">${lines(chorusEn)}</verse>`, [[verse1, undefined], [chorusEn, undefined]]],
    ["a third language is left out", `<verse name="v1" lang="fr">${lines(verse1)}</verse><verse name="v1" lang="en">${lines(verse1En)}</verse><verse name="v1" lang="de">${lines(["Strahlend"])}</verse>`, [[verse1, verse1En]]],
    ["a long verse cut over two slides cuts its translation the same way", `<verse name="v1" lang="fr">${lines([...verse1, ...verse2, ...chorus])}</verse><verse name="v1" lang="en">${lines(["a", "b", "c", "d", "e", "f"])}</verse>`, [[[...verse1, verse2[0]], ["a", "b", "c"]], [[verse2[1], ...chorus], ["d", "e", "f"]]]],
  ])("%s", async (_name, lyrics, expected) => {
    const item = await importXml(song(lyrics).replace("<verseOrder>v1 c v2 c</verseOrder>", ""));
    expect(item.slides.map((slide) => [slide.text.lines, slide.secondary?.lines])).toEqual(expected);
  });

  it("a verse only in the second language is marked with it", async () => {
    const item = await importXml(song(`<verse name="v1" lang="fr">${lines(verse1)}</verse><verse name="v1" lang="en">${lines(verse1En)}</verse><verse name="c" lang="en">${lines(chorusEn)}</verse>`).replace("<verseOrder>v1 c v2 c</verseOrder>", ""));
    expect(item.slides.map((slide) => [slide.text.lang, slide.secondary?.lang])).toEqual([["fr", "en"], ["en", undefined]]);
    const again = await importSongFiles([{ name: "chants.zip", bytes: openLyricsZip([item], "0.0.0").zip }], { loadSql });
    expect(bilingual(again.items[0])).toEqual(bilingual(item));
  });

  it("our own JSON export brings both languages back too", async () => {
    const first = await importXml(song(`<verse name="v1" lang="fr">${lines(verse1)}</verse><verse name="v1" lang="en">${lines(verse1En)}</verse><verse name="c" lang="fr">${lines(chorus)}</verse><verse name="v2" lang="fr">${lines(verse2)}</verse>`));
    const again = await importSongFiles([{ name: "chant.json", bytes: new TextEncoder().encode(itemRecordJson(first)) }], { loadSql });
    expect(again.failures).toEqual([]);
    expect(bilingual(again.items[0])).toEqual(bilingual(first));
  });

  it("a song in one language is written without languages, as before", async () => {
    const item = await importXml(song(`<verse name="v1">${lines(verse1)}</verse>`));
    expect(item.languages).toBeUndefined();
    expect(strFromU8(unzipSync(openLyricsZip([item], "0.0.0").zip)["À toi la gloire.xml"])).toContain('<verse name="v1"><lines>');
  });
});
