// Reads Bible files (our JSON layout, two common JSON layouts, Zefania, OSIS,
// a plain bible/book/chapter/verse XML and USFM) into a new BibleVersion.
// `importBibleSync` does the work; `importBible` and `importBibleFiles` run it
// in a worker so that a full Bible does not freeze the control room.
import { isRecord } from "../../shared/isRecord";
import { BIBLE_BOOKS, bookByOrder, bookByUsfm, findBook, type BibleBook } from "./books";
import type { BibleBundleResult } from "./bibleBundle";
import { countVerses, putVerse, type BibleBooks, type BibleVersion } from "../model";

export type BibleFormat = "moltrey-json" | "json" | "zefania" | "osis" | "xml" | "usfm";

export type BibleImportResult = { bible: BibleVersion; format: BibleFormat };

/** What the install section passes; empty texts count as absent. */
export type BibleImportValues = { code?: string; name?: string; lang?: string; license?: string };

export const BibleImportMessages = {
  unknownFormat: "Format non reconnu (JSON, XML Zefania/OSIS, USFM attendus).",
  noVerse: "Aucun verset trouvé dans ce fichier.",
  badJson: "Structure JSON non reconnue.",
  verseTooLong: (place: string, length: number) =>
    `Verset trop long (${place}) : ${groupedDigits(length)} caractères, au plus ${groupedDigits(VerseMaxLength)}. Corrigez ce verset dans le fichier.`,
} as const;

/**
 * The longest verse an import takes. Real verses stay under a thousand characters (Esther
 * 8:9, the longest, has about 450); a longer one is a broken file, and would make a slide
 * no screen shows and the server refuses.
 */
export const VerseMaxLength = 8000;

/** 60000000 → "60 000 000", grouped with no-break spaces as French writes numbers. */
function groupedDigits(value: number): string {
  return String(value).replace(/\B(?=(\d{3})+(?!\d))/g, "\u00a0");
}

/** Refuses books holding a verse over VerseMaxLength, naming the first one found. */
export function checkVerseLengths(books: BibleBooks): void {
  for (const book of BIBLE_BOOKS) {
    const chapters = Object.hasOwn(books, book.id) ? books[book.id] : [];
    chapters.forEach((verses, c) =>
      verses.forEach((text, v) => {
        if (text.length > VerseMaxLength) throw new BibleImportError(BibleImportMessages.verseTooLong(`${book.fr} ${c + 1}:${v + 1}`, text.length));
      }),
    );
  }
}

/** An import failure whose message is written for the operator. */
export class BibleImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "BibleImportError";
  }
}

export const ImportSources = {
  json: "Import JSON",
  zefania: "Import Zefania XML",
  osis: "Import OSIS XML",
  xml: "Import XML",
  usfm: "Import USFM",
} as const;

export const BibleCodeMaxLength = 12;

/** A version code as stored: upper case, at most 12 characters. */
export function bibleCode(text: string): string {
  return text.toUpperCase().slice(0, BibleCodeMaxLength);
}

function present(text: unknown): string | undefined {
  return typeof text === "string" && text !== "" ? text : undefined;
}

export function newImportedBible(values: BibleImportValues, source: string, file: BibleImportValues, books: BibleBooks): BibleVersion {
  const code = bibleCode(present(values.code) ?? present(file.code) ?? "");
  const name =
    present(values.name) ?? present(file.name) ?? present(values.code) ?? present(file.code) ?? "Bible importée";
  const bible: BibleVersion = {
    code,
    name,
    lang: present(values.lang) ?? present(file.lang) ?? "fr",
    source,
    books,
  };
  const license = present(values.license) ?? present(file.license);
  if (license !== undefined) bible.license = license;
  return bible;
}

/** Leading decimal digits as a number ("12" → 12, "3-4" → 3); NaN when there are none. */
function leadingNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value !== "string") return NaN;
  const match = /^\s*(\d+)/.exec(value);
  return match ? Number(match[1]) : NaN;
}

function strictNumber(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && /^\s*\d+\s*$/.test(value)) return Number(value);
  return NaN;
}

// ---------------------------------------------------------------- import

/** Whether a file is read as USFM: by its name, or by an "\id" line near its start. */
export function looksLikeUsfm(fileName: string, head: string): boolean {
  return /\.(usfm|sfm)$/i.test(fileName) || /^\s*\\id\s[A-Z0-9]{3}/m.test(head);
}

export function importBibleSync(fileName: string, fileText: string, values: BibleImportValues = {}): BibleImportResult {
  const text = fileText.charCodeAt(0) === 0xfeff ? fileText.slice(1) : fileText;
  const head = text.slice(0, 4000);
  let result: BibleImportResult;
  if (looksLikeUsfm(fileName, head)) {
    result = { bible: parseUsfm([text], values), format: "usfm" };
  } else if (/^\s*[[{]/.test(head)) {
    result = parseJsonBible(JSON.parse(text), values);
  } else if (/<XMLBIBLE/i.test(head)) {
    result = { bible: parseZefania(text, values), format: "zefania" };
  } else if (/<osis[\s>]/i.test(head)) {
    result = { bible: parseOsis(text, values), format: "osis" };
  } else if (/<bible[\s>]/i.test(head)) {
    result = { bible: parseXmlBible(text, values), format: "xml" };
  } else {
    throw new BibleImportError(BibleImportMessages.unknownFormat);
  }
  if (countVerses(result.bible) === 0) throw new BibleImportError(BibleImportMessages.noVerse);
  checkVerseLengths(result.bible.books);
  if (result.bible.code === "") result.bible.code = codeFromFileName(fileName);
  return result;
}

/** "segond_1910.json" → "SEGOND19"; "BIBLE" when no letter or digit is left. */
export function codeFromFileName(fileName: string): string {
  const base = fileName.replace(/\.[^.]*$/, "");
  return base.replace(/[^A-Za-z0-9]/g, "").slice(0, 8).toUpperCase() || "BIBLE";
}

/** What the operator is told after "Import impossible : ": our own messages and the JSON parser's, nothing else. */
export function importFailureMessage(error: unknown): string {
  if (error instanceof BibleImportError || error instanceof SyntaxError) return error.message;
  return "fichier illisible.";
}

/** The endings of Bible files, in the file chooser as inside archives. */
export const BibleFileEndings = [".json", ".xml", ".osis", ".usfm", ".sfm", ".txt"] as const;

// ---------------------------------------------------------------- worker

/** A chosen file, handed to the worker unread. */
export type BibleFileInput = { name: string; blob: Blob };

/** Files read so far out of all the Bible files of a choice (archives counted by their contents). */
export type BibleImportProgress = { done: number; total: number };

export type BibleImportRequest =
  | { kind: "text"; fileName: string; text: string; values: BibleImportValues }
  | { kind: "files"; files: BibleFileInput[]; values: BibleImportValues };

export type BibleImportAnswer<R extends BibleImportRequest> = R extends { kind: "files" } ? BibleBundleResult : BibleImportResult;

export type BibleWorkerMessage =
  | { type: "progress"; progress: BibleImportProgress }
  | { type: "done"; ok: true; result: BibleImportResult | BibleBundleResult }
  | { type: "done"; ok: false; name: string; message: string };

/** Runs the import in a worker where the engine has one, else on this thread. */
export function importBible(fileName: string, text: string, values: BibleImportValues = {}): Promise<BibleImportResult> {
  return runImportRequest({ kind: "text", fileName, text, values });
}

/** Several files at once, zip archives included; see bibleBundle. */
export function importBibleFiles(
  files: BibleFileInput[],
  values: BibleImportValues = {},
  onProgress?: (progress: BibleImportProgress) => void,
): Promise<BibleBundleResult> {
  return runImportRequest({ kind: "files", files, values }, onProgress);
}

// The zip reader stays out of the page's own bundle: only the worker and this fallback load it.
async function answerHere<R extends BibleImportRequest>(request: R, onProgress?: (progress: BibleImportProgress) => void): Promise<BibleImportAnswer<R>> {
  const { answerImportRequest } = await import("./bibleBundle");
  return answerImportRequest(request, onProgress);
}

function runImportRequest<R extends BibleImportRequest>(request: R, onProgress?: (progress: BibleImportProgress) => void): Promise<BibleImportAnswer<R>> {
  if (typeof Worker === "undefined") return answerHere(request, onProgress);
  return new Promise<BibleImportAnswer<R>>((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./bibleImport.worker.ts", import.meta.url), { type: "module" });
    } catch {
      resolve(answerHere(request, onProgress));
      return;
    }
    worker.onmessage = (event: MessageEvent<BibleWorkerMessage>) => {
      const message = event.data;
      if (message.type === "progress") {
        onProgress?.(message.progress);
        return;
      }
      worker.terminate();
      if (message.ok) resolve(message.result as BibleImportAnswer<R>);
      else reject(rebuildError(message.name, message.message));
    };
    // A worker that cannot start (blocked script, old engine) must not block the import.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(answerHere(request, onProgress));
    };
    worker.postMessage(request);
  });
}

function rebuildError(name: string, message: string): Error {
  if (name === "BibleImportError") return new BibleImportError(message);
  if (name === "SyntaxError") return new SyntaxError(message);
  return new Error(message);
}

/** The failure as the worker sends it: errors lose their class on the way. */
export function workerFailure(error: unknown): BibleWorkerMessage {
  const failure = error instanceof Error ? error : new Error(String(error));
  return { type: "done", ok: false, name: failure.name, message: failure.message };
}

// ---------------------------------------------------------------- JSON

type JsonObject = Record<string, unknown>;

function firstPresent(record: JsonObject, keys: readonly string[]): unknown {
  for (const key of keys) if (record[key] !== undefined && record[key] !== null) return record[key];
  return undefined;
}

function rootFileValues(value: unknown): BibleImportValues {
  if (!isRecord(value)) return {};
  return {
    name: present(value.name) ?? present(value.translation),
    code: present(value.abbreviation) ?? present(value.version),
  };
}

export function parseJsonBible(value: unknown, values: BibleImportValues = {}): BibleImportResult {
  if (isRecord(value) && isRecord(value.books) && typeof value.code === "string") {
    return { bible: readOwnJson(value, values), format: "moltrey-json" };
  }
  const verseList = Array.isArray(value) ? value : isRecord(value) && Array.isArray(value.verses) ? value.verses : undefined;
  if (verseList && verseList.length > 0 && isRecord(verseList[0]) && ("verse" in verseList[0] || "v" in verseList[0])) {
    return { bible: readVerseRecords(verseList, values, rootFileValues(value)), format: "json" };
  }
  const bookList = Array.isArray(value) ? value : isRecord(value) && Array.isArray(value.books) ? value.books : undefined;
  if (bookList) return { bible: readBookList(bookList, values, rootFileValues(value)), format: "json" };
  throw new BibleImportError(BibleImportMessages.badJson);
}

function readOwnJson(value: JsonObject, values: BibleImportValues): BibleVersion {
  const books: BibleBooks = {};
  for (const [key, chapters] of Object.entries(value.books as JsonObject)) {
    const book = findBook(key);
    if (!book || !Array.isArray(chapters)) continue;
    chapters.forEach((verses, c) => {
      if (!Array.isArray(verses)) return;
      verses.forEach((text, v) => {
        if (typeof text === "string" && text !== "") putVerse(books, book.id, c + 1, v + 1, text);
      });
    });
  }
  const file = { code: value.code as string, name: present(value.name), lang: present(value.lang), license: present(value.license) };
  return newImportedBible(values, ImportSources.json, file, books);
}

function resolveRecordBook(value: unknown): BibleBook | undefined {
  if (value === undefined) return undefined;
  if (typeof value === "number") {
    const byOrder = bookByOrder(value);
    if (byOrder) return byOrder;
  }
  return findBook(String(value));
}

function readVerseRecords(list: unknown[], values: BibleImportValues, file: BibleImportValues): BibleVersion {
  const books: BibleBooks = {};
  for (const element of list) {
    if (!isRecord(element)) continue;
    const book = resolveRecordBook(firstPresent(element, ["book", "book_name", "b", "book_id"]));
    const text = present(element.text !== undefined ? element.text : element.t);
    if (!book || text === undefined) continue;
    const chapter = strictNumber(firstPresent(element, ["chapter", "c"]));
    const verse = strictNumber(firstPresent(element, ["verse", "v"]));
    putVerse(books, book.id, chapter, verse, text);
  }
  return newImportedBible(values, ImportSources.json, file, books);
}

function readBookList(list: unknown[], values: BibleImportValues, file: BibleImportValues): BibleVersion {
  const fullCanon = list.length === BIBLE_BOOKS.length;
  let resolved = list.map((element, index) => {
    if (!isRecord(element)) return undefined;
    const label = firstPresent(element, ["abbrev", "name", "book"]);
    const book = label !== undefined ? findBook(String(label)) : undefined;
    return book ?? (fullCanon ? BIBLE_BOOKS[index] : undefined);
  });
  // A list of all 66 books whose labels land twice on one book (an abbreviation of
  // another language, such as "jud" for Judges) is read by position instead.
  if (fullCanon && new Set(resolved.map((book) => book?.id)).size !== BIBLE_BOOKS.length) {
    resolved = list.map((_, index) => BIBLE_BOOKS[index]);
  }
  const books: BibleBooks = {};
  list.forEach((element, index) => {
    const book = resolved[index];
    if (!isRecord(element) || !book || !Array.isArray(element.chapters)) return;
    element.chapters.forEach((chapter: unknown, c: number) => {
      if (Array.isArray(chapter)) {
        chapter.forEach((text, v) => {
          if (typeof text === "string") putVerse(books, book.id, c + 1, v + 1, text);
        });
      } else if (isRecord(chapter) && Array.isArray(chapter.verses)) {
        const chapterNumber = chapter.chapter !== undefined ? strictNumber(chapter.chapter) : c + 1;
        chapter.verses.forEach((entry: unknown, v: number) => {
          if (typeof entry === "string") putVerse(books, book.id, chapterNumber, v + 1, entry);
          else if (isRecord(entry)) {
            const verse = entry.verse !== undefined ? strictNumber(entry.verse) : v + 1;
            const text = present(entry.text);
            if (text !== undefined) putVerse(books, book.id, chapterNumber, verse, text);
          }
        });
      }
    });
  });
  return newImportedBible(values, ImportSources.json, file, books);
}

// ---------------------------------------------------------------- XML

export type XmlTag = { name: string; attrs: Record<string, string>; close: boolean; selfClose: boolean };

const ENTITY = /&(?:#x([0-9a-f]+)|#(\d+)|(amp|lt|gt|quot|apos));/gi;
const NAMED_ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

export function decodeEntities(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(ENTITY, (whole, hex: string | undefined, decimal: string | undefined, named: string | undefined) => {
    if (named) return NAMED_ENTITIES[named.toLowerCase()];
    const codePoint = hex !== undefined ? parseInt(hex, 16) : Number(decimal);
    return codePoint <= 0x10ffff ? String.fromCodePoint(codePoint) : whole;
  });
}

const TAG = /<(\/)?([A-Za-z_][\w:.-]*)((?:\s+[^\s=>/]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/)?>/y;
const ATTRIBUTE = /\s+([^\s=>/]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

/** One left-to-right scan; no nesting or well-formedness check. */
export function tokenizeXml(text: string, onTag: (tag: XmlTag) => void, onText: (text: string) => void): void {
  const length = text.length;
  let i = 0;
  while (i < length) {
    const lt = text.indexOf("<", i);
    if (lt < 0) {
      onText(decodeEntities(text.slice(i)));
      return;
    }
    if (lt > i) onText(decodeEntities(text.slice(i, lt)));
    i = skipMarkup(text, lt, onTag, onText);
  }
}

// Reads the construct that starts at `lt` and returns the position after it; a "<"
// that starts nothing known is skipped and what follows it is read as text.
function skipMarkup(text: string, lt: number, onTag: (tag: XmlTag) => void, onText: (text: string) => void): number {
  const next = text.charCodeAt(lt + 1);
  if (next === 0x21 /* ! */) {
    if (text.startsWith("<![CDATA[", lt)) {
      const end = text.indexOf("]]>", lt + 9);
      if (end >= 0) {
        onText(text.slice(lt + 9, end));
        return end + 3;
      }
    } else if (text.startsWith("<!--", lt)) {
      const end = text.indexOf("-->", lt + 4);
      if (end >= 0) return end + 3;
    } else if (text.startsWith("<!DOCTYPE", lt)) {
      const end = text.indexOf(">", lt + 9);
      if (end >= 0) return end + 1;
    }
    return lt + 1;
  }
  if (next === 0x3f /* ? */) {
    const end = text.indexOf("?>", lt + 2);
    return end >= 0 ? end + 2 : lt + 1;
  }
  TAG.lastIndex = lt;
  const match = TAG.exec(text);
  if (!match) return lt + 1;
  const rawName = match[2].toLowerCase();
  const attrs: Record<string, string> = {};
  if (match[3]) {
    ATTRIBUTE.lastIndex = 0;
    for (let attr = ATTRIBUTE.exec(match[3]); attr; attr = ATTRIBUTE.exec(match[3])) {
      attrs[attr[1].toLowerCase()] = decodeEntities(attr[2] ?? attr[3] ?? "");
    }
  }
  onTag({
    name: rawName.slice(rawName.lastIndexOf(":") + 1),
    attrs,
    close: match[1] === "/",
    selfClose: match[4] === "/",
  });
  return lt + match[0].length;
}

const hasText = (buffer: string) => /\S/.test(buffer);

/** How an open/close pair changes a nesting depth; a self-closing tag holds nothing. */
function nestingStep(tag: XmlTag): number {
  if (tag.close) return -1;
  return tag.selfClose ? 0 : 1;
}

/**
 * The tags of an XML layout that nests verses in chapters in books, each numbered
 * by an attribute. Tag and attribute names are lower case, as the tokenizer gives them.
 */
type NestedXmlLayout = {
  source: string;
  /** The root element and its attribute that names the version. */
  root: { tag: string; name: string };
  /** A number from 1 to 66 gives the book by position, else the first name that resolves. */
  book: { tag: string; number: string; names: readonly string[] };
  chapter: { tag: string; number: string };
  verse: { tag: string; number: string };
  /** Elements whose content is not verse text (notes, study material). */
  skip: readonly string[];
  /** Empty elements that separate the words around them. */
  breaks: readonly string[];
};

const ZEFANIA_LAYOUT: NestedXmlLayout = {
  source: ImportSources.zefania,
  root: { tag: "xmlbible", name: "biblename" },
  book: { tag: "biblebook", number: "bnumber", names: ["bname", "bsname"] },
  chapter: { tag: "chapter", number: "cnumber" },
  verse: { tag: "vers", number: "vnumber" },
  skip: ["note", "div"],
  breaks: ["br"],
};

const PLAIN_XML_LAYOUT: NestedXmlLayout = {
  source: ImportSources.xml,
  root: { tag: "bible", name: "translation" },
  book: { tag: "book", number: "number", names: ["name"] },
  chapter: { tag: "chapter", number: "number" },
  verse: { tag: "verse", number: "number" },
  skip: [],
  breaks: [],
};

function layoutBook(layout: NestedXmlLayout, attrs: Record<string, string>): BibleBook | undefined {
  const byOrder = bookByOrder(leadingNumber(attrs[layout.book.number]));
  if (byOrder) return byOrder;
  for (const key of layout.book.names) {
    const book = attrs[key] ? findBook(attrs[key]) : undefined;
    if (book) return book;
  }
  return undefined;
}

function readNestedXml(text: string, layout: NestedXmlLayout, values: BibleImportValues): BibleVersion {
  const books: BibleBooks = {};
  const file: BibleImportValues = {};
  let book: BibleBook | undefined;
  let chapter = 0;
  let verse = 0;
  let skipDepth = 0;
  let buffer = "";
  const collecting = () => verse > 0 && skipDepth <= 0;
  tokenizeXml(
    text,
    (tag) => {
      const opens = !tag.close;
      const { name, attrs } = tag;
      if (name === layout.root.tag) {
        if (opens && attrs[layout.root.name]) file.name = attrs[layout.root.name];
      } else if (name === layout.book.tag) {
        if (opens) book = layoutBook(layout, attrs);
      } else if (name === layout.chapter.tag) {
        if (opens) chapter = leadingNumber(attrs[layout.chapter.number]);
      } else if (name === layout.verse.tag) {
        if (opens) {
          verse = leadingNumber(attrs[layout.verse.number]);
          buffer = "";
        }
        if (tag.close || tag.selfClose) {
          if (book && hasText(buffer)) putVerse(books, book.id, chapter, verse, buffer);
          verse = 0;
        }
      } else if (layout.skip.includes(name)) {
        skipDepth += nestingStep(tag);
      } else if (layout.breaks.includes(name)) {
        if (collecting()) buffer += " ";
      }
    },
    (piece) => {
      if (collecting()) buffer += piece;
    },
  );
  return newImportedBible(values, layout.source, file, books);
}

export function parseZefania(text: string, values: BibleImportValues = {}): BibleVersion {
  return readNestedXml(text, ZEFANIA_LAYOUT, values);
}

/** The plain bible/book/chapter/verse layout; notes are not told apart from verse text. */
export function parseXmlBible(text: string, values: BibleImportValues = {}): BibleVersion {
  return readNestedXml(text, PLAIN_XML_LAYOUT, values);
}

// An osisWork that is a path or a sentence names no version.
const PLAIN_WORK_CODE = /^[A-Za-z0-9._-]+$/;

export function parseOsis(text: string, values: BibleImportValues = {}): BibleVersion {
  const books: BibleBooks = {};
  const file: BibleImportValues = {};
  let current: { bookId: string; chapter: number; verse: number } | undefined;
  let buffer = "";
  let skipDepth = 0;
  // One entry per open <title>: whether it added to the skip depth.
  const titles: boolean[] = [];
  const flush = () => {
    if (current && hasText(buffer)) putVerse(books, current.bookId, current.chapter, current.verse, buffer);
    current = undefined;
    buffer = "";
  };
  tokenizeXml(
    text,
    (tag) => {
      const { attrs } = tag;
      switch (tag.name) {
        case "work":
          if (!tag.close && attrs.osiswork && PLAIN_WORK_CODE.test(attrs.osiswork)) {
            file.code = bibleCode(attrs.osiswork);
          }
          return;
        case "title":
          if (tag.selfClose) return;
          if (!tag.close) {
            // Headings are not verse text; a canonical title inside a verse is.
            const skips = !current || attrs.canonical !== "true";
            titles.push(skips);
            if (skips) skipDepth++;
          } else if (titles.pop() && skipDepth > 0) {
            skipDepth--;
          }
          return;
        case "note":
        case "rdg":
          skipDepth += nestingStep(tag);
          return;
        case "verse":
          break;
        default:
          return;
      }
      if (tag.close || attrs.eid !== undefined) {
        flush();
        return;
      }
      const id = (attrs.osisid ?? attrs.sid ?? "").trim().split(/\s+/)[0];
      const [bookName, chapterText, verseText] = id.split(".");
      flush();
      const book = bookName ? findBook(bookName) : undefined;
      const chapter = leadingNumber(chapterText);
      const verse = leadingNumber(verseText);
      if (book && chapter > 0 && verse > 0) current = { bookId: book.id, chapter, verse };
    },
    (piece) => {
      if (current && skipDepth <= 0) buffer += piece;
    },
  );
  flush();
  const bible = newImportedBible(values, ImportSources.osis, file, books);
  if (bible.code === "") bible.code = "OSIS";
  return bible;
}

// ---------------------------------------------------------------- USFM

// Notes, cross-references, published verse numbers and figures carry no verse text.
const USFM_NOTE = /\\(fe|f|x|vp|fig)\s[\s\S]*?\\\1\*/g;
const USFM_WORD = /\\\+?w\s+([^\\|]*?)(?:\|[^\\]*)?\\\+?w\*/g;
const USFM_CLOSER = /\\\+?[a-z]+\d?\*/g;
const USFM_MARKER = /\\\+?[a-z]+\d*\s?/g;
const USFM_ID = /^\s*\\id\s+([A-Z0-9]{3})/;
const USFM_CHAPTER = /^\\c\s+(\d+)/;
const USFM_VERSE = /^\\v\s+(\d+)(?:\s*-\s*\d+)?\s?([\s\S]*)$/;
// Headings and other lines that are not verse text ("mte" and "qa" are headings too).
const USFM_HEADING = /^\\(?:s\d?|ms\d?|mt\d?|mte\d?|mr|h|toc\d?|r|d|sp|cl|ide|rem|sts|qa)\b/;

export function stripUsfmMarkers(text: string): string {
  return text.replace(USFM_MARKER, " ");
}

export function parseUsfm(texts: readonly string[], values: BibleImportValues = {}): BibleVersion {
  const books: BibleBooks = {};
  for (const text of texts) mergeBooks(books, readUsfmBooks(text));
  return newImportedBible(values, ImportSources.usfm, {}, books);
}

/** Adds one file's books to others; a verse both hold gets both texts, as putVerse joins them. */
export function mergeBooks(into: BibleBooks, from: BibleBooks): void {
  for (const [bookId, chapters] of Object.entries(from)) {
    if (!Object.hasOwn(into, bookId)) {
      into[bookId] = chapters;
      continue;
    }
    chapters.forEach((verses, c) => verses.forEach((text, v) => putVerse(into, bookId, c + 1, v + 1, text)));
  }
}

/** The books of one USFM text; the book, chapter and verse never carry over from another file. */
export function readUsfmBooks(raw: string): BibleBooks {
  const books: BibleBooks = {};
  const text = raw.replace(USFM_NOTE, "").replace(USFM_WORD, "$1").replace(USFM_CLOSER, "");
  let book: BibleBook | undefined;
  let chapter = 0;
  let verse = 0;
  let buffer = "";
  // A heading that wraps onto plain lines is still a heading.
  let inHeading = false;
  const flush = () => {
    if (book && chapter && verse && hasText(buffer)) putVerse(books, book.id, chapter, verse, buffer);
    buffer = "";
  };
  for (const line of text.split(/\r?\n|\r/)) {
    const id = USFM_ID.exec(line);
    if (id) {
      flush();
      book = bookByUsfm(id[1]);
      chapter = 0;
      verse = 0;
      inHeading = false;
      continue;
    }
    for (const rawPiece of line.split(/(?=\\[cv]\s)/)) {
      const piece = rawPiece.trimStart();
      if (piece === "") continue;
      const chapterMatch = USFM_CHAPTER.exec(piece);
      if (chapterMatch) {
        flush();
        chapter = Number(chapterMatch[1]);
        verse = 0;
        inHeading = false;
        continue;
      }
      const verseMatch = USFM_VERSE.exec(piece);
      if (verseMatch) {
        flush();
        verse = Number(verseMatch[1]);
        buffer = stripUsfmMarkers(verseMatch[2]);
        inHeading = false;
        continue;
      }
      if (USFM_HEADING.test(piece)) {
        inHeading = true;
        continue;
      }
      if (piece.startsWith("\\")) inHeading = false;
      else if (inHeading) continue;
      if (verse) buffer += ` ${stripUsfmMarkers(piece)}`;
    }
  }
  flush();
  return books;
}
