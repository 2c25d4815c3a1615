// The songs of the library as OpenLyrics 0.9 files, one per song in a zip, so
// that they can go to any program that reads the format. A song's slides are
// its verse order: slides with the same label and lines are one verse named
// twice in the order, and the parts of a verse cut over several slides
// ("Couplet 1 (1/2)") are one verse with a group of lines per slide.
import { strToU8, zipSync } from "fflate";
import { localDay } from "../content/backup/backupFile";
import type { Item, SectionKind, Slide } from "../content/model";

export const OpenLyricsNamespace = "http://openlyrics.info/namespace/2009/song";

// The verse-name letters of the format; a tag has none of its own and is "other".
const VerseLetters: Partial<Record<SectionKind, string>> = {
  verse: "v",
  chorus: "c",
  prechorus: "p",
  bridge: "b",
  intro: "i",
  outro: "e",
  tag: "o",
};

const PartLabel = /^(.*?)\s*\((\d+)\/(\d+)\)$/;

function escapeXml(text: string): string {
  return text.replace(/[&<>"]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&quot;"));
}

/** A chord line's "[G]" marks as the format's chord elements, the rest as text. */
export function chordLineXml(line: string): string {
  let xml = "";
  let at = 0;
  for (const mark of line.matchAll(/\[([^\]\s]+)\]/g)) {
    xml += escapeXml(line.slice(at, mark.index)) + `<chord name="${escapeXml(mark[1])}"/>`;
    at = mark.index + mark[0].length;
  }
  return xml + escapeXml(line.slice(at));
}

function linesXml(slide: Slide): string {
  const { lines } = slide.text;
  const chords = slide.chords;
  const shown = lines.map((line, index) => (chords?.[index] ? chordLineXml(chords[index]) : escapeXml(line)));
  return `<lines>${shown.join("<br/>")}</lines>`;
}

interface Verse {
  name: string;
  slides: Slide[];
}

const labelBase = (slide: Slide) => PartLabel.exec(slide.label)?.[1] ?? slide.label;
const sameText = (a: Slide, b: Slide) =>
  JSON.stringify([a.text.lines, a.chords ?? null, a.secondary?.lines ?? null]) === JSON.stringify([b.text.lines, b.chords ?? null, b.secondary?.lines ?? null]);
const sameVerse = (a: Verse, slides: Slide[]) => a.slides.length === slides.length && a.slides.every((slide, i) => slide.label === slides[i].label && sameText(slide, slides[i]));

/** The slides, each run of one verse's parts (1/n … n/n) taken together. */
function slideRuns(slides: readonly Slide[]): Slide[][] {
  const runs: Slide[][] = [];
  for (let i = 0; i < slides.length; ) {
    const part = PartLabel.exec(slides[i].label);
    const count = part && part[2] === "1" ? Number(part[3]) : 1;
    const run = slides.slice(i, i + count);
    const whole = run.length === count && run.every((slide, k) => PartLabel.exec(slide.label)?.[2] === String(k + 1) && labelBase(slide) === labelBase(run[0]) && slide.section === run[0].section);
    const taken = whole ? run : [slides[i]];
    runs.push(taken);
    i += taken.length;
  }
  return runs;
}

/** The song's verses and the order they are shown in. */
export function songVerses(item: Pick<Item, "slides">): { verses: Verse[]; order: string[] } {
  const verses: Verse[] = [];
  const order: string[] = [];
  const taken = new Set<string>();
  for (const run of slideRuns(item.slides)) {
    let verse = verses.find((held) => sameVerse(held, run));
    if (!verse) {
      const letter = VerseLetters[run[0].section] ?? "o";
      const numbered = /(\d+)$/.exec(labelBase(run[0]));
      let number = numbered ? Number(numbered[1]) : 1;
      const nameOf = (n: number) => (n === 1 && !numbered ? letter : `${letter}${n}`);
      while (taken.has(nameOf(number))) number++;
      verse = { name: nameOf(number), slides: run };
      taken.add(verse.name);
      verses.push(verse);
    }
    order.push(verse.name);
  }
  return { verses, order };
}

function element(name: string, text: string | undefined): string {
  return text ? `<${name}>${escapeXml(text)}</${name}>` : "";
}

/** One song as an OpenLyrics 0.9 document. */
export function openLyricsXml(item: Item, appVersion: string): string {
  const facts = item.song ?? {};
  const { verses, order } = songVerses(item);
  const program = escapeXml(`Corvela ${appVersion}`);
  const stamp = new Date(item.updatedAt);
  // A stamp out of the calendar's range says nothing: the attribute is left out.
  const modified = Number.isNaN(stamp.getTime()) ? "" : ` modifiedDate="${stamp.toISOString().slice(0, 19)}"`;
  const properties = [
    `<titles><title>${escapeXml(item.title)}</title></titles>`,
    facts.authors?.length ? `<authors>${facts.authors.map((author) => element("author", author)).join("")}</authors>` : "",
    element("copyright", facts.copyright),
    element("ccliNo", facts.ccli),
    element("key", facts.key),
    order.length ? element("verseOrder", order.join(" ")) : "",
    facts.book ? `<songbooks><songbook name="${escapeXml(facts.book)}"${facts.number ? ` entry="${escapeXml(facts.number)}"` : ""}/></songbooks>` : "",
  ].join("");
  // A bilingual song writes each verse once per language, the translation only where there is one.
  const languages = item.languages;
  const lyrics = verses
    .flatMap((verse) => {
      if (!languages) return [`<verse name="${verse.name}">${verse.slides.map(linesXml).join("")}</verse>`];
      const [first, second] = languages.map(escapeXml);
      // A verse written in the second language only says so.
      const ownLang = verse.slides[0].text.lang ? escapeXml(verse.slides[0].text.lang) : first;
      const own = `<verse name="${verse.name}" lang="${ownLang}">${verse.slides.map(linesXml).join("")}</verse>`;
      const translated = verse.slides.filter((slide) => slide.secondary && slide.secondary.lines.length > 0);
      if (translated.length === 0) return [own];
      const lines = translated.map((slide) => `<lines>${slide.secondary!.lines.map(escapeXml).join("<br/>")}</lines>`).join("");
      return [own, `<verse name="${verse.name}" lang="${second}">${lines}</verse>`];
    })
    .join("\n    ");
  return `<?xml version="1.0" encoding="UTF-8"?>
<song xmlns="${OpenLyricsNamespace}" version="0.9" createdIn="${program}" modifiedIn="${program}"${modified}>
  <properties>${properties}</properties>
  <lyrics>
    ${lyrics}
  </lyrics>
</song>
`;
}

/** A file name from the title that every file system takes; the same title twice gets a number. */
function fileNameFor(title: string, used: Set<string>): string {
  const base = title.replace(/[\\/:*?"<>|\p{Cc}]+/gu, " ").replace(/\s+/g, " ").trim().replace(/^\.+/, "").slice(0, 100) || "Chant";
  let name = `${base}.xml`;
  for (let n = 2; used.has(name.toLowerCase()); n++) name = `${base} (${n}).xml`;
  used.add(name.toLowerCase());
  return name;
}

/** Every song of the library as OpenLyrics, zipped; how many songs it holds. */
export function openLyricsZip(items: readonly Item[], appVersion: string): { zip: Uint8Array; songs: number } {
  const used = new Set<string>();
  const files: Record<string, Uint8Array> = {};
  const songs = items.filter((item) => item.kind === "song");
  for (const song of songs) files[fileNameFor(song.title, used)] = strToU8(openLyricsXml(song, appVersion));
  return { zip: zipSync(files, { level: 6 }), songs: songs.length };
}

export const openLyricsFileName = (at: Date) => `corvela-chants-openlyrics-${localDay(at)}.zip`;
