// Every Bible file format the import reads, one entry each: the endings its
// files come under, how a file is recognised, its reader, and how the library
// and the operator's messages name it.
import { newImportedBible, type BibleFileReading, type BibleImportValues } from "./importedBible";
import { OwnJsonFormat, readJsonBible } from "./formats/json";
import { UsfmIdLine, readUsfmBooks } from "./formats/usfm";
import { readOsis, readPlainXml, readZefania } from "./formats/xml";
import type { BibleVersion } from "../model";

export interface BibleFormatFacts {
  /** The endings its files come under, in the file chooser as inside archives. */
  endings: readonly string[];
  /** Whether a file is of this format, from its name and its start (no byte-order mark). */
  detect: (fileName: string, head: string) => boolean;
  /** Its signs are surer than the other formats' markers, which its text may hold: tried before them. */
  checkedFirst?: true;
  /** May report a layout of its own that the import gives as the format (our own JSON). */
  read: (text: string) => BibleFileReading & { layout?: typeof OwnJsonFormat };
  /** The version's source, as the library shows it. */
  source: string;
  /** How the message for an unknown file names it: its family, and its own name when the family alone does not say it. */
  listedAs?: { family: string; name?: string };
  /** Shipped one file per book: the files of one choice make one version together. */
  bookPerFile?: true;
  /** The code of a version when neither the file nor the operator gives one. */
  defaultCode?: string;
}

const hasEnding = (fileName: string, endings: readonly string[]) => endings.some((ending) => fileName.toLowerCase().endsWith(ending));

// Listed in the order the file chooser and the unknown-format message show them.
const BibleFormatTable = {
  json: {
    endings: [".json"],
    detect: (_, head) => /^\s*[[{]/.test(head),
    read: (text) => readJsonBible(JSON.parse(text)),
    source: "Import JSON",
    listedAs: { family: "JSON" },
  },
  zefania: {
    endings: [".xml"],
    detect: (_, head) => /<XMLBIBLE/i.test(head),
    read: readZefania,
    source: "Import Zefania XML",
    listedAs: { family: "XML", name: "Zefania" },
  },
  osis: {
    endings: [".xml", ".osis"],
    detect: (_, head) => /<osis[\s>]/i.test(head),
    read: readOsis,
    source: "Import OSIS XML",
    listedAs: { family: "XML", name: "OSIS" },
    defaultCode: "OSIS",
  },
  xml: {
    endings: [".xml"],
    detect: (_, head) => /<bible[\s>]/i.test(head),
    read: readPlainXml,
    source: "Import XML",
  },
  usfm: {
    // A .txt file is USFM only by its content.
    endings: [".usfm", ".sfm", ".txt"],
    detect: (fileName, head) => hasEnding(fileName, [".usfm", ".sfm"]) || UsfmIdLine.test(head),
    checkedFirst: true,
    read: (text) => ({ books: readUsfmBooks(text), file: {} }),
    source: "Import USFM",
    listedAs: { family: "USFM" },
    bookPerFile: true,
  },
} as const satisfies Record<string, BibleFormatFacts>;

export type BibleFileFormat = keyof typeof BibleFormatTable;

/** A format as the import reports it: the file's format, or our own JSON layout. */
export type BibleFormat = BibleFileFormat | typeof OwnJsonFormat;

export const BibleFormats: Readonly<Record<BibleFileFormat, BibleFormatFacts>> = BibleFormatTable;

const formatIds = Object.keys(BibleFormats) as BibleFileFormat[];
const detectionOrder = [...formatIds.filter((id) => BibleFormats[id].checkedFirst), ...formatIds.filter((id) => !BibleFormats[id].checkedFirst)];

export type BibleImportResult = { bible: BibleVersion; format: BibleFormat };

/** The endings of Bible files, in the file chooser as inside archives. */
export const BibleFileEndings: readonly string[] = [...new Set(formatIds.flatMap((id) => BibleFormats[id].endings))];

export function isBibleFileName(name: string): boolean {
  return hasEnding(name, BibleFileEndings);
}

function listedFormats(): string {
  const families = new Map<string, string[]>();
  for (const id of formatIds) {
    const listed = BibleFormats[id].listedAs;
    if (!listed) continue;
    const names = families.get(listed.family) ?? [];
    if (listed.name) names.push(listed.name);
    families.set(listed.family, names);
  }
  return [...families].map(([family, names]) => (names.length > 0 ? `${family} ${names.join("/")}` : family)).join(", ");
}

export const UnknownFormatMessage = `Format non reconnu (${listedFormats()} attendus).`;

/** The text without its byte-order mark. */
export function withoutBom(text: string): string {
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

/** The format of a file (a text without byte-order mark), from its name and its first characters. */
export function bibleFormatOf(fileName: string, text: string): BibleFileFormat | undefined {
  const head = text.slice(0, 4000);
  return detectionOrder.find((id) => BibleFormats[id].detect(fileName, head));
}

/** A version from what a file of a format holds, the operator's values first. */
export function versionFrom(format: BibleFileFormat, reading: BibleFileReading, values: BibleImportValues): BibleVersion {
  const facts = BibleFormats[format];
  const bible = newImportedBible(values, facts.source, reading.file, reading.books);
  if (bible.code === "" && facts.defaultCode) bible.code = facts.defaultCode;
  return bible;
}

/** Reads one file of a known format; the file may hold no verse. */
export function readBibleAs(format: BibleFileFormat, text: string, values: BibleImportValues = {}): BibleImportResult {
  const reading = BibleFormats[format].read(text);
  return { bible: versionFrom(format, reading, values), format: reading.layout ?? format };
}
