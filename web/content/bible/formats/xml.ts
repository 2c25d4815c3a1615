// XML Bibles: one tokenizer, and the readers of Zefania, OSIS and the plain
// bible/book/chapter/verse layout.
import { bookByOrder, findBook, type BibleBook } from "../books";
import { bibleCode, hasText, leadingNumber, type BibleFileReading, type BibleImportValues } from "../importedBible";
import { putVerse, type BibleBooks } from "../../model";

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
  root: { tag: "xmlbible", name: "biblename" },
  book: { tag: "biblebook", number: "bnumber", names: ["bname", "bsname"] },
  chapter: { tag: "chapter", number: "cnumber" },
  verse: { tag: "vers", number: "vnumber" },
  skip: ["note", "div"],
  breaks: ["br"],
};

const PLAIN_XML_LAYOUT: NestedXmlLayout = {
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

function readNestedXml(text: string, layout: NestedXmlLayout): BibleFileReading {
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
  return { books, file };
}

export function readZefania(text: string): BibleFileReading {
  return readNestedXml(text, ZEFANIA_LAYOUT);
}

/** The plain bible/book/chapter/verse layout; notes are not told apart from verse text. */
export function readPlainXml(text: string): BibleFileReading {
  return readNestedXml(text, PLAIN_XML_LAYOUT);
}

// An osisWork that is a path or a sentence names no version.
const PLAIN_WORK_CODE = /^[A-Za-z0-9._-]+$/;

export function readOsis(text: string): BibleFileReading {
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
  return { books, file };
}
