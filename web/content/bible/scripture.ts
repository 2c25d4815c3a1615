// Scripture references as people type them, verse retrieval, the folding and
// terms of a verse search, and the making of scripture slides in one or two versions.
import { foldAccents } from "../../shared/foldAccents";
import { bookName, findBook, type BibleBook } from "./books";
import { newId, type BibleVersion, type DualLayout, type Slide } from "../model";

export type ScriptureRef = {
  book: BibleBook;
  chapter: number;
  verseStart?: number;
  verseEnd?: number;
  chapterEnd?: number;
  version?: string;
};

export type VerseRecord = { bookId: string; chapter: number; verse: number; text: string };

export type ScriptureLookup =
  /** `missing`: the verses asked for that the main version lacks, said in French. */
  | { slides: Slide[]; ref: ScriptureRef; title: string; missing?: string; error?: undefined }
  | { error: string; slides?: undefined; ref?: undefined; title?: undefined; missing?: undefined };

export const topicLists: ReadonlyArray<{ topic: string; refs: readonly string[] }> = [
  { topic: "Amour", refs: ["Jn 3:16", "1 Co 13:4-7", "1 Jn 4:7-8", "Rm 8:38-39", "Jn 15:12-13"] },
  { topic: "Foi", refs: ["Hé 11:1", "Hé 11:6", "Rm 10:17", "Mc 11:22-24", "Ép 2:8-9"] },
  { topic: "Paix", refs: ["Jn 14:27", "Ph 4:6-7", "Es 26:3", "Mt 11:28-30", "Ps 4:8"] },
  { topic: "Espérance", refs: ["Jr 29:11", "Rm 15:13", "Es 40:31", "Ps 42:11", "Lm 3:22-23"] },
  { topic: "Force", refs: ["Ph 4:13", "Es 41:10", "Jos 1:9", "Ps 46:1-3", "2 Co 12:9"] },
  { topic: "Pardon", refs: ["1 Jn 1:9", "Ép 4:32", "Ps 103:10-12", "Mt 6:14-15", "Col 3:13"] },
  { topic: "Joie", refs: ["Ph 4:4", "Né 8:10", "Ps 16:11", "Jn 15:11", "Ps 118:24"] },
  { topic: "Salut", refs: ["Rm 10:9-10", "Ac 4:12", "Jn 14:6", "Ép 2:8", "Tt 3:5"] },
  { topic: "Louange", refs: ["Ps 150:1-6", "Ps 100:1-5", "Hé 13:15", "Ps 34:1-3", "Ps 103:1-5"] },
  { topic: "Berger", refs: ["Ps 23:1-6", "Jn 10:11", "Es 40:11", "Jn 10:27-28"] },
];

const SUPERSCRIPT_DIGITS = "⁰¹²³⁴⁵⁶⁷⁸⁹";

export function superscriptNumber(n: number): string {
  return String(n).replace(/\d/g, (digit) => SUPERSCRIPT_DIGITS[Number(digit)]);
}

// Book part (lazy), chapter, then an optional verse part with a range and an end chapter.
const REFERENCE =
  /^((?:[1-3]\s?)?[^0-9]+?)\s*(\d+)(?:(?:\s*[:.,]|\s+v|\s+)\s*(\d+)(?:\s*[-–]\s*(\d+))?(?:\s*[:.,]\s*(\d+))?)?\s*$/iu;

export function parseReference(text: string, codes: readonly string[] = []): ScriptureRef | undefined {
  let clean = text.replace(/\s+/gu, " ").trim();
  if (clean === "") return undefined;
  let version: string | undefined;
  const lastSpace = clean.lastIndexOf(" ");
  if (lastSpace >= 0) {
    const lastWord = clean.slice(lastSpace + 1).toLowerCase();
    version = codes.find((code) => code.toLowerCase() === lastWord);
    if (version !== undefined) clean = clean.slice(0, lastSpace).trim();
  }
  const withVersion = (ref: ScriptureRef): ScriptureRef => (version !== undefined ? { ...ref, version } : ref);

  const match = REFERENCE.exec(clean);
  if (!match) {
    const book = findBook(clean);
    return book ? withVersion({ book, chapter: 1 }) : undefined;
  }
  const book = findBook(match[1]);
  if (!book) return undefined;
  const chapter = Number(match[2]);
  if (chapter === 0) return undefined;
  if (match[3] === undefined) return withVersion({ book, chapter });
  const verseStart = Number(match[3]);
  const second = match[4] !== undefined ? Number(match[4]) : undefined;
  const third = match[5] !== undefined ? Number(match[5]) : undefined;
  if (third !== undefined) {
    // Without a range ("Jn 3:16,18") the third number still ends the passage.
    const span: ScriptureRef = { book, chapter, verseStart, verseEnd: third };
    if (second !== undefined) span.chapterEnd = second;
    return withVersion(span);
  }
  const verseEnd = second !== undefined ? Math.max(second, verseStart) : verseStart;
  return withVersion({ book, chapter, verseStart, verseEnd });
}

export function formatReference(ref: ScriptureRef, lang = "fr"): string {
  const name = bookName(ref.book.id, lang);
  if (ref.verseStart === undefined) return `${name} ${ref.chapter}`;
  const verseEnd = ref.verseEnd ?? ref.verseStart;
  if (ref.chapterEnd !== undefined && ref.chapterEnd !== ref.chapter) {
    return `${name} ${ref.chapter}:${ref.verseStart}-${ref.chapterEnd}:${verseEnd}`;
  }
  if (verseEnd !== ref.verseStart) return `${name} ${ref.chapter}:${ref.verseStart}-${verseEnd}`;
  return `${name} ${ref.chapter}:${ref.verseStart}`;
}

export function shortReference(bookId: string, chapter: number, first: number, lang: string, last?: number): string {
  const base = `${bookName(bookId, lang)} ${chapter}:${first}`;
  return last !== undefined && last !== first ? `${base}-${last}` : base;
}

export function getVerses(version: BibleVersion, ref: ScriptureRef): VerseRecord[] {
  const chapters = version.books[ref.book.id];
  if (!chapters) return [];
  const lastChapter = ref.chapterEnd ?? ref.chapter;
  const records: VerseRecord[] = [];
  for (let c = ref.chapter; c <= lastChapter; c++) {
    if (c > chapters.length) break;
    const verses = chapters[c - 1];
    const first = c === ref.chapter && ref.verseStart ? ref.verseStart : 1;
    const last = c === lastChapter && ref.verseEnd ? Math.min(ref.verseEnd, verses.length) : verses.length;
    for (let v = first; v <= last; v++) {
      const text = verses[v - 1];
      if (text) records.push({ bookId: ref.book.id, chapter: c, verse: v, text });
    }
  }
  return records;
}

/** Folded, with both apostrophes turned into spaces; ligatures stay as they are. */
export function foldForSearch(text: string): string {
  return foldAccents(text).replace(/['’]/g, " ");
}

/** The words a verse must all contain: pieces of the folded query between non-letters, longer than one character. */
export function searchTerms(query: string): string[] {
  return foldForSearch(query)
    .split(/[^\p{L}\p{N}]+/u)
    .filter((term) => term.length > 1);
}

/** Groups of consecutive verses of one chapter whose texts fit the budget; 0 puts every verse alone. */
export function groupVerses(verses: VerseRecord[], budget: number): VerseRecord[][] {
  if (budget <= 0) return verses.map((verse) => [verse]);
  const groups: VerseRecord[][] = [];
  let current: VerseRecord[] = [];
  let length = 0;
  for (const verse of verses) {
    const last = current[current.length - 1];
    const follows = last !== undefined && last.bookId === verse.bookId && last.chapter === verse.chapter && last.verse + 1 === verse.verse;
    if (current.length > 0 && (!follows || length + verse.text.length > budget)) {
      groups.push(current);
      current = [];
      length = 0;
    }
    current.push(verse);
    length += verse.text.length;
  }
  if (current.length > 0) groups.push(current);
  return groups;
}

export function joinVerses(group: VerseRecord[]): string {
  if (group.length === 1) return group[0].text;
  return group.map((verse) => `${superscriptNumber(verse.verse)} ${verse.text}`).join(" ");
}

export type ScriptureSlideOptions = { groupChars?: number; secondary?: BibleVersion; layout?: DualLayout };

export function buildScriptureSlides(version: BibleVersion, ref: ScriptureRef, options: ScriptureSlideOptions = {}): Slide[] {
  const verses = getVerses(version, ref);
  const budget = options.groupChars ?? (options.secondary ? 0 : 220);
  const labelName = ref.book.fr.replace(/^(\d) /, "$1");
  const groups = groupVerses(verses, budget);
  return groups.map((group) => {
    const first = group[0];
    const last = group[group.length - 1];
    const range = last.verse !== first.verse ? `${first.verse}-${last.verse}` : `${first.verse}`;
    const slide: Slide = {
      id: newId(),
      kind: "scripture",
      section: "scripture",
      label: `${labelName} ${first.chapter}:${range}`,
      text: {
        lines: [joinVerses(group)],
        reference: shortReference(first.bookId, first.chapter, first.verse, version.lang, last.verse),
        version: version.code,
      },
    };
    const second = options.secondary;
    if (second) {
      // The second version's verses of this group, and at the ends of the passage the ones
      // the main version lacks: each version shows all it has.
      const atStart = group === groups[0] && ref.verseStart !== undefined && first.chapter === ref.chapter ? ref.verseStart : first.verse;
      const atEnd = group === groups[groups.length - 1] && ref.verseEnd !== undefined && last.chapter === (ref.chapterEnd ?? ref.chapter) ? ref.verseEnd : last.verse;
      const found =
        first.chapter === last.chapter
          ? getVerses(second, { book: ref.book, chapter: first.chapter, verseStart: Math.min(atStart, first.verse), verseEnd: Math.max(atEnd, last.verse) })
          : group.flatMap((verse) => getVerses(second, { book: ref.book, chapter: verse.chapter, verseStart: verse.verse, verseEnd: verse.verse }));
      if (found.length > 0) {
        slide.secondary = {
          lines: [joinVerses(found)],
          // The group's verses, widened to what the second version adds at the passage's ends.
          reference:
            first.chapter === last.chapter
              ? shortReference(first.bookId, first.chapter, Math.min(first.verse, found[0].verse), second.lang, Math.max(last.verse, found[found.length - 1].verse))
              : shortReference(first.bookId, first.chapter, first.verse, second.lang, last.verse),
          version: second.code,
        };
        slide.dualLayout = options.layout ?? "split";
      }
    }
    return slide;
  });
}

/** "8:29-30", "8:29, 8:31": runs of verse numbers of one chapter. */
function verseRuns(chapter: number, verses: readonly number[]): string {
  const runs: string[] = [];
  for (let at = 0; at < verses.length; ) {
    let end = at;
    while (end + 1 < verses.length && verses[end + 1] === verses[end] + 1) end++;
    runs.push(end > at ? `${chapter}:${verses[at]}-${verses[end]}` : `${chapter}:${verses[at]}`);
    at = end + 1;
  }
  return runs.join(", ");
}

/**
 * What the main version lacks of a passage of one chapter with its verses given,
 * e.g. "Romains 8:29-30 ne sont pas dans LSG (extraits de démonstration)"; none
 * when it has them all, or when the passage is a whole chapter or spans several.
 */
export function missingVerses(version: BibleVersion, ref: ScriptureRef): string | undefined {
  if (ref.verseStart === undefined || (ref.chapterEnd !== undefined && ref.chapterEnd !== ref.chapter)) return undefined;
  const end = ref.verseEnd ?? ref.verseStart;
  const held = new Set(getVerses(version, ref).map((verse) => verse.verse));
  const lacking: number[] = [];
  for (let verse = ref.verseStart; verse <= end; verse++) if (!held.has(verse)) lacking.push(verse);
  if (lacking.length === 0 || held.size === 0) return undefined;
  const hint = version.source.startsWith("Démo") ? " (extraits de démonstration)" : "";
  const verb = lacking.length > 1 ? "ne sont pas" : "n'est pas";
  return `${ref.book.fr} ${verseRuns(ref.chapter, lacking)} ${verb} dans ${version.code}${hint}`;
}

export type LookupOptions = { secondaryCode?: string | null; layout?: DualLayout; groupChars?: number };

export function lookupScripture(
  text: string,
  versions: readonly BibleVersion[],
  defaultCode: string,
  options: LookupOptions = {},
): ScriptureLookup {
  const ref = parseReference(text, versions.map((version) => version.code));
  if (!ref) return { error: `Référence non reconnue : « ${text} »` };
  const wanted = ref.version ?? defaultCode;
  const main = versions.find((version) => version.code === wanted) ?? versions[0];
  if (!main) return { error: "Aucune Bible installée." };
  const second =
    options.secondaryCode && options.secondaryCode !== main.code
      ? versions.find((version) => version.code === options.secondaryCode)
      : undefined;
  const slides = buildScriptureSlides(main, ref, { groupChars: options.groupChars, layout: options.layout, secondary: second });
  if (slides.length === 0) {
    const hint = main.source.startsWith("Démo") ? " (extraits de démonstration : importez la version complète)" : "";
    return { error: `${formatReference(ref, "fr")} n'est pas dans ${main.code}${hint}.` };
  }
  const title = `${formatReference(ref, main.lang)} · ${main.code}${second ? ` + ${second.code}` : ""}`;
  const missing = missingVerses(main, ref);
  return missing ? { slides, ref, title, missing } : { slides, ref, title };
}
