// USFM, the markup Bibles are often shipped in, one file per book.
import { bookByUsfm, type BibleBook } from "../books";
import { hasText } from "../importedBible";
import { putVerse, type BibleBooks } from "../../model";

/** The "\id" line that opens a book, as it shows near the start of a file. */
export const UsfmIdLine = /^\s*\\id\s[A-Z0-9]{3}/m;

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
