// What the Bible tab shows, as plain functions of the installed versions, the
// preferences and the panel's own state: the main version, the lookup, the
// chapter steps, the items it sends live or to the programme, the topic cards
// and the marked pieces of a search result.
import { BIBLE_BOOKS, bookName } from "../../content/bible/books";
import type { BiblePrefs, BibleVersion, Item } from "../../content/model";
import { foldAccents } from "../../shared/foldAccents";
import { formatReference, getVerses, lookupScripture, parseReference, topicLists, type ScriptureLookup, type ScriptureRef, type VerseRecord } from "../../content/bible/scripture";

export const ScripturePanelTexts = {
  noBible: "Aucune Bible installée : importez-en une dans Réglages.",
  absent: "— (absent de cette version)",
  noResult: "Aucun verset ne contient tous ces mots.",
  tooShort: "Tapez au moins 3 lettres. Les accents et majuscules sont ignorés.",
} as const;

export const InitialReference = "Jn 3:16-18";
/** Characters of verse text that short verses may share on one slide when grouping is on. */
export const GroupedChars = 260;
export const SearchLimit = 60;
export const SearchMinLength = 3;

export type ScriptureView = "passage" | "search" | "themes";

/** The preferred main version, else the first installed one. */
export function mainVersion(bibles: readonly BibleVersion[], prefs: BiblePrefs): BibleVersion | undefined {
  return bibles.find((version) => version.code === prefs.primary) ?? bibles[0];
}

/** The shown reference in the main version, with the preferred second version; one verse a slide unless grouped. */
export function panelLookup(reference: string, bibles: readonly BibleVersion[], prefs: BiblePrefs, grouped: boolean): ScriptureLookup {
  const main = mainVersion(bibles, prefs);
  if (!main) return { error: ScripturePanelTexts.noBible };
  return lookupScripture(reference, bibles, main.code, {
    secondaryCode: prefs.secondary ?? undefined,
    layout: prefs.layout,
    groupChars: grouped ? GroupedChars : 0,
  });
}

export function panelReference(reference: string, bibles: readonly BibleVersion[]): ScriptureRef | undefined {
  return parseReference(
    reference,
    bibles.map((version) => version.code),
  );
}

/** The reference a chapter step opens, kept inside the main version's chapters of the book; none without a reference or a version. */
export function steppedChapter(ref: ScriptureRef | undefined, main: BibleVersion | undefined, step: -1 | 1): string | undefined {
  if (!ref || !main) return undefined;
  const count = main.books[ref.book.id]?.length ?? 0;
  const chapter = Math.min(Math.max(ref.chapter + step, 1), Math.max(1, count));
  return `${ref.book.fr} ${chapter}`;
}

export function searchIsLongEnough(text: string): boolean {
  return text.trim().length >= SearchMinLength;
}

/** "Psaumes 23:1": what a search result opens, and the first line of its button. */
export function verseReference(verse: Pick<VerseRecord, "bookId" | "chapter" | "verse">): string {
  return `${bookName(verse.bookId, "fr")} ${verse.chapter}:${verse.verse}`;
}

/** The item of a successful lookup; the caller gives the id ("bible-live" or a new one). */
export function lookupItem(lookup: Extract<ScriptureLookup, { title: string }>, id: string, now: number): Item {
  return { id, kind: "scripture", title: lookup.title, slides: lookup.slides, createdAt: now, updatedAt: now };
}

/** The ids of the books the version holds, for the book choice. */
export function availableBooks(version: BibleVersion | undefined): ReadonlySet<string> {
  return new Set(version ? Object.keys(version.books) : []);
}

export type TopicEntry = { reference: string; label: string; firstVerse: string };
export type TopicCard = { topic: string; entries: TopicEntry[] };

export function topicCards(main: BibleVersion | undefined): TopicCard[] {
  return topicLists.map(({ topic, refs }) => ({
    topic,
    entries: refs.map((reference) => {
      const ref = parseReference(reference);
      const first = ref && main ? getVerses(main, ref)[0] : undefined;
      return { reference, label: ref ? formatReference(ref, "fr") : reference, firstVerse: first?.text ?? ScripturePanelTexts.absent };
    }),
  }));
}

export const BookChoices = BIBLE_BOOKS.map((book) => ({ id: book.id, name: book.fr }));

// ------------------------------------------------------------------ marks

/** Text folded for marking: accents and case dropped, and the two ligatures spelt out, so "coeur" marks "cœur". */
function foldForMarks(text: string): string {
  return foldAccents(text).replace(/œ/g, "oe").replace(/æ/g, "ae");
}

// A verse uses few distinct characters, and a result list folds tens of
// thousands of them while the operator types: each is folded once.
const foldedCharacters = new Map<string, string>();

function foldCharacter(character: string): string {
  let piece = foldedCharacters.get(character);
  if (piece === undefined) {
    piece = foldForMarks(character);
    if (foldedCharacters.size < 4096) foldedCharacters.set(character, piece);
  }
  return piece;
}

export type MarkedRun = { text: string; marked: boolean };

/** The verse text cut into runs, the runs covered by a word of the query marked. */
export function markedRuns(text: string, query: string): MarkedRun[] {
  const terms = foldForMarks(query)
    .split(/[^\p{L}\p{N}]+/u)
    .filter((term) => term.length > 1);
  if (terms.length === 0) return [{ text, marked: false }];
  // starts[c]: where character c begins in the verse; origin[i]: the character that folded character i came from.
  let folded = "";
  const origin: number[] = [];
  const starts: number[] = [];
  let offset = 0;
  for (const character of text) {
    const piece = foldCharacter(character);
    folded += piece;
    for (let i = 0; i < piece.length; i++) origin.push(starts.length);
    starts.push(offset);
    offset += character.length;
  }
  const count = starts.length;
  starts.push(text.length);
  const marks = new Uint8Array(count);
  for (const term of terms) {
    let at = folded.indexOf(term);
    while (at >= 0) {
      for (let i = at; i < at + term.length; i++) marks[origin[i]] = 1;
      at = folded.indexOf(term, at + term.length);
    }
  }
  const runs: MarkedRun[] = [];
  for (let first = 0, c = 1; c <= count; c++) {
    if (c < count && marks[c] === marks[first]) continue;
    runs.push({ text: text.slice(starts[first], starts[c]), marked: marks[first] === 1 });
    first = c;
  }
  return runs;
}
