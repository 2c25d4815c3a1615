// Turns pasted lyrics (or prose) into slides: section headers in French and
// English, chorus detection by repeated blocks, even chunking of long sections.
import { foldAccents } from "../shared/foldAccents";
import { newId, SectionLabels, type Item, type SongSection } from "./model";

export type SectionHeader = { section: SongSection; number?: number; rest?: string };

export type SplitSlide = { section: SongSection | "announcement"; label: string; lines: string[] };

export type SplitMode = "song" | "prose";

export type SplitResult = { title?: string; mode: SplitMode; slides: SplitSlide[] };

export type SplitOptions = { maxLines?: number; maxChars?: number; mode?: SplitMode };

const DEFAULT_MAX_LINES = 4;
const DEFAULT_MAX_CHARS = 180;
const HEADER_MAX_LENGTH = 60;
const TITLE_MAX_LENGTH = 60;
const LONG_LINE = 90;
const PROSE_LINE_WIDTH = 48;

// Tried in order; each must match the whole folded label.
const SECTION_SYNONYMS: ReadonlyArray<readonly [SongSection, RegExp]> = [
  ["prechorus", /^(pr[eé][\s-]?refrain|pre[\s-]?chorus|pr[eé])$/u],
  ["verse", /^(couplet|strophe|verse|verset|vers|v)$/u],
  ["chorus", /^(refrain|chorus|ref|r|cho|ch)$/u],
  ["bridge", /^(pont|bridge|b|bri)$/u],
  ["tag", /^(tag|vamp|interlude)$/u],
  ["intro", /^(intro)$/u],
  ["outro", /^(outro|final|fin|coda|ending)$/u],
];

const LABEL_HEAD = /^\s*[[(]?\s*/u;
const LABEL_CHAR = /[A-Za-z\u00C0-\u00FF\s-]/u;
const LABEL_FIRST = /[A-Za-z\u00C0-\u00FF]/u;
// What may follow the label: number, closing bracket, separator and rest text.
const LABEL_TAIL = /^\s*(\d{1,2})?\s*[\])]?\s*(?:[:.–-]\s*([\s\S]*))?$/u;
const LABEL_MAX_LENGTH = 15;

function foldLabel(label: string): string {
  return foldAccents(label).trim().replace(/\s+/gu, " ");
}

function sectionOfLabel(folded: string, hasNumber: boolean, line: string): SongSection | undefined {
  if (/^\p{L}$/u.test(folded) && !hasNumber && !/[[(:]/u.test(line)) return undefined;
  if (folded === "c") return hasNumber ? "verse" : "chorus";
  for (const [section, pattern] of SECTION_SYNONYMS) if (pattern.test(folded)) return section;
  return undefined;
}

export function parseSectionHeader(line: string): SectionHeader | undefined {
  if (line.trim().length > HEADER_MAX_LENGTH) return undefined;
  const head = LABEL_HEAD.exec(line);
  const start = head ? head[0].length : 0;
  if (!LABEL_FIRST.test(line.charAt(start))) return undefined;
  // Every label length is one reading; the longest that names a section wins.
  let end = start + 1;
  while (end < line.length && end - start < LABEL_MAX_LENGTH && LABEL_CHAR.test(line.charAt(end))) end++;
  for (let labelEnd = end; labelEnd > start; labelEnd--) {
    const tail = LABEL_TAIL.exec(line.slice(labelEnd));
    if (!tail) continue;
    const hasNumber = tail[1] !== undefined;
    const section = sectionOfLabel(foldLabel(line.slice(start, labelEnd)), hasNumber, line);
    if (!section) continue;
    const header: SectionHeader = { section };
    if (hasNumber) header.number = Number(tail[1]);
    const rest = tail[2]?.trim();
    if (rest) header.rest = rest;
    return header;
  }
  return undefined;
}

export function blockFingerprint(lines: string[]): string {
  return foldAccents(lines.join(" "))
    .replace(/[^\p{L}\p{N}]+/gu, " ")
    .trim();
}

/** Even chunks: 10 lines at 4 per slide give 4 + 4 + 2, 5 give 3 + 2. */
export function chunkLines(lines: string[], maxLines: number): string[][] {
  // Below one line per slide (or NaN) the loop would never advance.
  const perSlide = maxLines >= 1 ? maxLines : 1;
  if (lines.length <= perSlide) return [lines];
  const count = Math.ceil(lines.length / perSlide);
  const size = Math.ceil(lines.length / count);
  const chunks: string[][] = [];
  for (let i = 0; i < lines.length; i += size) chunks.push(lines.slice(i, i + size));
  return chunks;
}

const CHUNK_MARK = / \(\d+\/\d+\)$/u;

function withoutChunkMark(label: string): string {
  return label.replace(CHUNK_MARK, "");
}

/** Blank-line separated blocks of a text, lines trimmed. */
export function toBlocks(text: string): string[][] {
  return text
    .split(/\n\s*\n/u)
    .map((block) =>
      block
        .split("\n")
        .map((line) => line.trim())
        .filter((line) => line !== ""),
    )
    .filter((block) => block.length > 0);
}

type Section = { section: SongSection; number?: number; explicit: boolean; lines: string[] };

export function splitLyrics(text: string, options: SplitOptions = {}): SplitResult {
  const maxLines = options.maxLines ?? DEFAULT_MAX_LINES;
  const maxChars = options.maxChars ?? DEFAULT_MAX_CHARS;
  const clean = text
    .replace(/\r\n?/g, "\n")
    .replace(/[ \t]+$/gm, "")
    .trim();
  if (clean === "") return { mode: "song", slides: [] };

  let blocks = toBlocks(clean);
  let title: string | undefined;
  if (blocks.length > 1 && blocks[0].length === 1) {
    const line = blocks[0][0];
    if (line.length <= TITLE_MAX_LENGTH && !parseSectionHeader(line)) {
      title = line.replace(/^(titre|title) *: */iu, "") || undefined;
      blocks = blocks.slice(1);
    }
  }

  const headers = blocks.map((block) => block.map((line) => parseSectionHeader(line)));
  let mode = options.mode;
  if (!mode) {
    const anyHeader = headers.some((row) => row.some((header) => header !== undefined));
    const allLines = blocks.flat();
    const longLines = allLines.filter((line) => line.length > LONG_LINE).length;
    mode = !anyHeader && longLines * 2 > allLines.length ? "prose" : "song";
  }
  if (mode === "prose") return { title, mode, slides: splitProse(blocks, maxChars) };

  const sections: Section[] = [];
  blocks.forEach((block, blockIndex) => {
    let open: Section | undefined;
    block.forEach((line, lineIndex) => {
      const header = headers[blockIndex][lineIndex];
      if (header) {
        open = { section: header.section, number: header.number, explicit: true, lines: header.rest ? [header.rest] : [] };
        sections.push(open);
        return;
      }
      if (!open) {
        open = { section: "verse", explicit: false, lines: [] };
        sections.push(open);
      }
      open.lines.push(line.replace(/^\d+[.)]\s+/u, ""));
    });
  });

  if (!sections.some((section) => section.explicit)) {
    const counts = new Map<string, number>();
    const prints = sections.map((section) => blockFingerprint(section.lines));
    for (const print of prints) counts.set(print, (counts.get(print) ?? 0) + 1);
    sections.forEach((section, i) => {
      if ((counts.get(prints[i]) ?? 0) > 1) section.section = "chorus";
    });
  }

  const memory = new Map<string, string[]>();
  const slides: SplitSlide[] = [];
  let verseCount = 0;
  for (const section of sections) {
    const bare = `${section.section}:`;
    const key = `${bare}${section.number ?? ""}`;
    let lines = section.lines;
    if (lines.length === 0) {
      // A header alone repeats what was sung under it before.
      lines = memory.get(key) ?? memory.get(bare) ?? [...memory].find(([k]) => k.startsWith(bare))?.[1] ?? [];
    }
    if (lines.length === 0) continue;
    memory.set(key, lines);

    let label: string;
    if (section.section === "verse") {
      if (section.explicit && section.number !== undefined) {
        verseCount = Math.max(verseCount, section.number);
        label = `${SectionLabels.verse} ${section.number}`;
      } else {
        const earlier = slides.find(
          (slide) =>
            slide.section === "verse" &&
            blockFingerprint(slide.lines) === blockFingerprint(lines.slice(0, slide.lines.length)),
        );
        if (earlier) label = withoutChunkMark(earlier.label);
        else label = `${SectionLabels.verse} ${++verseCount}`;
      }
    } else {
      label = SectionLabels[section.section] + (section.number !== undefined ? ` ${section.number}` : "");
    }

    const chunks = chunkLines(lines, maxLines);
    chunks.forEach((chunk, i) => {
      const mark = chunks.length > 1 ? ` (${i + 1}/${chunks.length})` : "";
      slides.push({ section: section.section, label: label + mark, lines: chunk });
    });
  }
  return { title, mode: "song", slides };
}

// French sets a space before » and ”; such a closing mark still ends its sentence,
// so that no slide starts with it.
const SENTENCE = /[^.!?…]+(?:[.!?…]+(?:["»”)]|\s+[»”)])*\s*|$)/gu;

/** Packs prose into slides of whole sentences; a slide never spans two blocks. */
export function splitProse(blocks: string[][], maxChars: number): SplitSlide[] {
  const slides: SplitSlide[] = [];
  for (const block of blocks) {
    const joined = block.join(" ").replace(/\s+/gu, " ");
    let sentences = Array.from(joined.matchAll(SENTENCE), (match) => match[0].trim()).filter((s) => s !== "");
    if (sentences.length === 0) sentences = [joined];
    const pieces = sentences.flatMap((sentence) =>
      sentence.length > maxChars ? cutLongSentence(sentence, maxChars) : [sentence],
    );
    let buffer = "";
    const flush = () => {
      const content = buffer.trim();
      buffer = "";
      if (content === "") return;
      slides.push({
        section: "announcement",
        label: `Texte ${slides.length + 1}`,
        lines: wrapWords(content, PROSE_LINE_WIDTH),
      });
    };
    for (const piece of pieces) {
      if (buffer !== "" && buffer.length + 1 + piece.length > maxChars) flush();
      buffer = buffer === "" ? piece : `${buffer} ${piece}`;
    }
    flush();
  }
  return slides;
}

/** Cuts at the last ", " in the second half, else the last space, else hard at `limit`. */
export function cutLongSentence(sentence: string, limit: number): string[] {
  // A negative limit would cut nothing off and loop forever.
  limit = Math.max(0, limit);
  const pieces: string[] = [];
  let rest = sentence;
  while (rest.length > limit) {
    let cut = rest.lastIndexOf(", ", limit);
    if (cut < 0 || cut < limit / 2) {
      cut = rest.lastIndexOf(" ", limit);
      if (cut < 0) cut = limit;
    }
    const piece = rest.slice(0, cut + 1).trim();
    rest = rest.slice(cut + 1).trim();
    if (piece !== "") pieces.push(piece);
  }
  if (rest !== "") pieces.push(rest);
  return pieces;
}

/** Greedy line filling; a word longer than the width stays whole on its own line. */
export function wrapWords(text: string, width = PROSE_LINE_WIDTH): string[] {
  const lines: string[] = [];
  let current = "";
  for (const word of text.split(/\s+/u)) {
    if (word === "") continue;
    if (current !== "" && current.length + 1 + word.length > width) {
      lines.push(current);
      current = word;
    } else {
      current = current === "" ? word : `${current} ${word}`;
    }
  }
  if (current !== "") lines.push(current);
  return lines;
}

export function songFromText(text: string, defaultTitle = "Nouveau chant"): Item {
  const split = splitLyrics(text);
  const now = Date.now();
  return {
    id: newId(),
    kind: "song",
    title: split.title || defaultTitle,
    slides: split.slides.map((slide) => ({
      id: newId(),
      kind: "song",
      section: slide.section,
      label: slide.label,
      text: { lines: slide.lines },
    })),
    createdAt: now,
    updatedAt: now,
  };
}

/** The editable text of a song: chunks of one section come back under one header. */
export function lyricsToText(item: Pick<Item, "title" | "slides">, { chords = false }: { chords?: boolean } = {}): string {
  const parts: string[] = [item.title, ""];
  let previous: string | undefined;
  for (const slide of item.slides) {
    const label = withoutChunkMark(slide.label);
    if (label !== previous) parts.push("", label);
    previous = label;
    // With `chords`, a line that has them is given as its chord line, so an edit keeps them.
    parts.push(...slide.text.lines.map((line, index) => (chords && slide.chords?.[index] ? slide.chords[index] : line)));
  }
  return parts.join("\n").replace(/\n{3,}/g, "\n\n").trim();
}
