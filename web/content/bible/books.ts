// The 66 books of the Protestant canon with their French and English names,
// the abbreviations people type, and the identifiers USFM files use.
import { foldAccents } from "../../shared/foldAccents";

export type BibleBook = {
  id: string;
  order: number;
  fr: string;
  en: string;
  aliases: string[];
  usfm: string;
};

// [id, French, English, aliases, USFM] in canonical order.
const BOOK_ROWS: ReadonlyArray<readonly [string, string, string, string, string]> = [
  ["Gen", "Genèse", "Genesis", "gn, gen, ge, gne", "GEN"],
  ["Exod", "Exode", "Exodus", "ex, exo, exod", "EXO"],
  ["Lev", "Lévitique", "Leviticus", "lv, lev, le", "LEV"],
  ["Num", "Nombres", "Numbers", "nb, nom, num, nu, nm", "NUM"],
  ["Deut", "Deutéronome", "Deuteronomy", "dt, deut, deu", "DEU"],
  ["Josh", "Josué", "Joshua", "jos, josh, jsh", "JOS"],
  ["Judg", "Juges", "Judges", "jg, jug, judg, jdg", "JDG"],
  ["Ruth", "Ruth", "Ruth", "rt, ru, rth", "RUT"],
  ["1Sam", "1 Samuel", "1 Samuel", "1s, 1sa, 1sam, 1 s, 1 sa, 1 sam", "1SA"],
  ["2Sam", "2 Samuel", "2 Samuel", "2s, 2sa, 2sam, 2 s, 2 sa, 2 sam", "2SA"],
  ["1Kgs", "1 Rois", "1 Kings", "1r, 1ro, 1rois, 1 r, 1 ro, 1k, 1kg, 1kgs, 1 kings, 1 ki", "1KI"],
  ["2Kgs", "2 Rois", "2 Kings", "2r, 2ro, 2rois, 2 r, 2 ro, 2k, 2kg, 2kgs, 2 kings, 2 ki", "2KI"],
  ["1Chr", "1 Chroniques", "1 Chronicles", "1ch, 1chr, 1 ch, 1 chr, 1 chron", "1CH"],
  ["2Chr", "2 Chroniques", "2 Chronicles", "2ch, 2chr, 2 ch, 2 chr, 2 chron", "2CH"],
  ["Ezra", "Esdras", "Ezra", "esd, ezr, esdr", "EZR"],
  ["Neh", "Néhémie", "Nehemiah", "ne, neh", "NEH"],
  ["Esth", "Esther", "Esther", "est, esth", "EST"],
  ["Job", "Job", "Job", "jb", "JOB"],
  ["Ps", "Psaumes", "Psalms", "ps, psa, psaume, psalm, pss", "PSA"],
  ["Prov", "Proverbes", "Proverbs", "pr, pro, prov, pv", "PRO"],
  ["Eccl", "Ecclésiaste", "Ecclesiastes", "ec, ecc, eccl, qo, qoh, ecclesiaste", "ECC"],
  ["Song", "Cantique des cantiques", "Song of Songs", "ct, cant, cantique, song, sos, sng, song of solomon", "SNG"],
  ["Isa", "Ésaïe", "Isaiah", "es, esa, esaie, is, isa, isaie", "ISA"],
  ["Jer", "Jérémie", "Jeremiah", "jr, jer, jere", "JER"],
  ["Lam", "Lamentations", "Lamentations", "lm, lam, la", "LAM"],
  ["Ezek", "Ézéchiel", "Ezekiel", "ez, eze, ezek, ezech, ezk", "EZK"],
  ["Dan", "Daniel", "Daniel", "dn, dan, da", "DAN"],
  ["Hos", "Osée", "Hosea", "os, ose, hos, ho", "HOS"],
  ["Joel", "Joël", "Joel", "jl, joe", "JOL"],
  ["Amos", "Amos", "Amos", "am, amo", "AMO"],
  ["Obad", "Abdias", "Obadiah", "ab, abd, ob, obad", "OBA"],
  ["Jonah", "Jonas", "Jonah", "jon, jnh", "JON"],
  ["Mic", "Michée", "Micah", "mi, mic", "MIC"],
  ["Nah", "Nahum", "Nahum", "na, nah", "NAM"],
  ["Hab", "Habacuc", "Habakkuk", "ha, hab", "HAB"],
  ["Zeph", "Sophonie", "Zephaniah", "so, sop, soph, zep, zeph", "ZEP"],
  ["Hag", "Aggée", "Haggai", "ag, agg, hag, hg", "HAG"],
  ["Zech", "Zacharie", "Zechariah", "za, zac, zach, zec, zech", "ZEC"],
  ["Mal", "Malachie", "Malachi", "ml, mal", "MAL"],
  ["Matt", "Matthieu", "Matthew", "mt, mat, matt, matth", "MAT"],
  ["Mark", "Marc", "Mark", "mc, mr, mrc, mk, mar", "MRK"],
  ["Luke", "Luc", "Luke", "lc, lu, luk, lk", "LUK"],
  ["John", "Jean", "John", "jn, jea, joh, jhn", "JHN"],
  ["Acts", "Actes", "Acts", "ac, act, actes", "ACT"],
  ["Rom", "Romains", "Romans", "rm, ro, rom", "ROM"],
  ["1Cor", "1 Corinthiens", "1 Corinthians", "1co, 1cor, 1 co, 1 cor", "1CO"],
  ["2Cor", "2 Corinthiens", "2 Corinthians", "2co, 2cor, 2 co, 2 cor", "2CO"],
  ["Gal", "Galates", "Galatians", "ga, gal", "GAL"],
  ["Eph", "Éphésiens", "Ephesians", "ep, eph, ephes", "EPH"],
  ["Phil", "Philippiens", "Philippians", "ph, phil, php, phi", "PHP"],
  ["Col", "Colossiens", "Colossians", "col", "COL"],
  ["1Thess", "1 Thessaloniciens", "1 Thessalonians", "1th, 1thes, 1thess, 1 th, 1 thes, 1 thess", "1TH"],
  ["2Thess", "2 Thessaloniciens", "2 Thessalonians", "2th, 2thes, 2thess, 2 th, 2 thes, 2 thess", "2TH"],
  ["1Tim", "1 Timothée", "1 Timothy", "1tm, 1ti, 1tim, 1 tm, 1 ti, 1 tim", "1TI"],
  ["2Tim", "2 Timothée", "2 Timothy", "2tm, 2ti, 2tim, 2 tm, 2 ti, 2 tim", "2TI"],
  ["Titus", "Tite", "Titus", "tt, tit", "TIT"],
  ["Phlm", "Philémon", "Philemon", "phm, phlm, philem", "PHM"],
  ["Heb", "Hébreux", "Hebrews", "he, heb, hb", "HEB"],
  ["Jas", "Jacques", "James", "jc, jac, jas, jm", "JAS"],
  ["1Pet", "1 Pierre", "1 Peter", "1p, 1pi, 1pe, 1pet, 1 p, 1 pi, 1 pe, 1 pet", "1PE"],
  ["2Pet", "2 Pierre", "2 Peter", "2p, 2pi, 2pe, 2pet, 2 p, 2 pi, 2 pe, 2 pet", "2PE"],
  ["1John", "1 Jean", "1 John", "1jn, 1jean, 1jo, 1 jn, 1 jo, 1 john", "1JN"],
  ["2John", "2 Jean", "2 John", "2jn, 2jean, 2jo, 2 jn, 2 jo, 2 john", "2JN"],
  ["3John", "3 Jean", "3 John", "3jn, 3jean, 3jo, 3 jn, 3 jo, 3 john", "3JN"],
  ["Jude", "Jude", "Jude", "jd, jud", "JUD"],
  ["Rev", "Apocalypse", "Revelation", "ap, apo, apoc, rev, re, rv, revelations", "REV"],
];

/** The book table in canonical order; `order` is the position counted from 1. */
export const BIBLE_BOOKS: readonly BibleBook[] = BOOK_ROWS.map(([id, fr, en, aliases, usfm], index) => ({
  id,
  order: index + 1,
  fr,
  en,
  aliases: aliases.split(", "),
  usfm,
}));

const booksById = new Map(BIBLE_BOOKS.map((book) => [book.id, book]));
const booksByUsfm = new Map(BIBLE_BOOKS.map((book) => [book.usfm, book]));

/** The book at a canonical position 1 to 66. */
export function bookByOrder(order: number): BibleBook | undefined {
  return Number.isInteger(order) && order >= 1 && order <= BIBLE_BOOKS.length ? BIBLE_BOOKS[order - 1] : undefined;
}

export function bookByUsfm(usfmId: string): BibleBook | undefined {
  return booksByUsfm.get(usfmId);
}

// Ordinals first; ordering inside each pattern puts longer words before their prefixes.
const THIRD = /^(troisieme|third|3eme|iii|3e)\s*/u;
const SECOND = /^(deuxieme|second|2eme|ii|2e)\s*/u;
const FIRST = /^(premiere|premier|1ere|1er|1re|i)\s+/u;

export function normaliseBookName(text: string): string {
  let name = foldAccents(text).replace(/\./g, " ");
  name = name.replace(THIRD, "3 ");
  name = name.replace(SECOND, "2 ");
  name = name.replace(FIRST, "1 ");
  return name.replace(/\s+/gu, " ").trim();
}

// Lookup key → book id. Names enter before aliases and a key is never overwritten,
// so a full name always wins over a colliding abbreviation.
const nameIndex: Map<string, string> = (() => {
  const index = new Map<string, string>();
  const add = (name: string, id: string) => {
    const key = normaliseBookName(name);
    for (const variant of [key, key.replace(/ /g, "")]) {
      if (!index.has(variant)) index.set(variant, id);
    }
  };
  for (const book of BIBLE_BOOKS) {
    add(book.fr, book.id);
    add(book.en, book.id);
    add(book.id, book.id);
  }
  for (const book of BIBLE_BOOKS) for (const alias of book.aliases) add(alias, book.id);
  return index;
})();

const normalisedNames = BIBLE_BOOKS.map((book) => ({
  book,
  fr: normaliseBookName(book.fr),
  en: normaliseBookName(book.en),
}));

export function findBook(text: string): BibleBook | undefined {
  const key = normaliseBookName(text);
  const id = nameIndex.get(key) ?? nameIndex.get(key.replace(/ /g, ""));
  if (id) return booksById.get(id);
  if (key.length < 3) return undefined;
  const matches = normalisedNames.filter((entry) => entry.fr.startsWith(key) || entry.en.startsWith(key));
  return matches.length === 1 ? matches[0].book : undefined;
}

/** French name for a language code beginning with "fr", English otherwise; unknown ids come back unchanged. */
export function bookName(bookId: string, lang: string): string {
  const book = booksById.get(bookId);
  if (!book) return bookId;
  return lang.toLowerCase().startsWith("fr") ? book.fr : book.en;
}
