// Songs exported as OpenLyrics and imported again are the same songs: slides,
// sections, labels, chords and facts. The songs come in through the readers
// first, so the export is tried on what an import really makes.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import initSqlJs from "sql.js";
import { describe, expect, it } from "vitest";
import type { Item } from "../model";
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
