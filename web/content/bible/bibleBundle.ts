// Several Bible files chosen at once, zip archives included. Some formats ship
// one file per book (USFM): the files of such a format make one version
// together; every file of another format makes a version of its own. A file that yields
// nothing is set aside with its reason and does not stop the others.
import { unzipSync } from "fflate";
import { bibleFormatOf, BibleFormats, isBibleFileName, versionFrom, withoutBom, type BibleFileFormat, type BibleImportResult } from "./bibleFormats";
import { importBibleSync, type BibleFileInput, type BibleImportAnswer, type BibleImportProgress, type BibleImportRequest } from "./bibleImport";
import { BibleImportMessages, checkVerseLengths, codeFromFileName, importFailureMessage, mergeBooks, type BibleImportValues } from "./importedBible";
import { countVerses, type BibleBooks } from "../model";

/** A chosen file's bytes; `name` is what the operator sees. */
export type BundleFile = { name: string; bytes: Uint8Array };

/** A file that gave no version, with the reason (the text after "Import impossible : "). */
export type SkippedBibleFile = { name: string; message: string };

export type BibleBundleResult = { versions: BibleImportResult[]; skipped: SkippedBibleFile[] };

export const BundleMessages = {
  badArchive: "archive zip illisible.",
  emptyArchive: "aucun fichier de Bible dans cette archive.",
} as const;

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

// Folders, and the resource forks and hidden files that archivers add beside the real ones.
const isArchiveClutter = (path: string) => path.endsWith("/") || path.startsWith("__MACOSX/") || baseName(path).startsWith(".");

function isZip(file: BundleFile): boolean {
  const { bytes } = file;
  const signature = bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b && bytes[2] === 0x03 && bytes[3] === 0x04;
  return signature || /\.zip$/i.test(file.name);
}

/** One Bible file to read, from the choice itself or from inside an archive. */
type BundleEntry = { name: string; text: string; fromArchive?: string };

// Text whatever the file's encoding, as the install section always reads it.
const decoder = new TextDecoder("utf-8");

function expand(files: readonly BundleFile[], skipped: SkippedBibleFile[]): BundleEntry[] {
  const entries: BundleEntry[] = [];
  for (const file of files) {
    if (!isZip(file)) {
      entries.push({ name: file.name, text: decoder.decode(file.bytes) });
      continue;
    }
    let inside: Record<string, Uint8Array>;
    try {
      inside = unzipSync(file.bytes, { filter: ({ name }) => !isArchiveClutter(name) && isBibleFileName(name) });
    } catch {
      skipped.push({ name: file.name, message: BundleMessages.badArchive });
      continue;
    }
    const paths = Object.keys(inside).sort();
    if (paths.length === 0) skipped.push({ name: file.name, message: BundleMessages.emptyArchive });
    for (const path of paths) entries.push({ name: baseName(path), text: decoder.decode(inside[path]), fromArchive: file.name });
  }
  return entries;
}

/**
 * Reads every file of a choice. Files of a format shipped one per book (two or
 * more) make one version, named by the caller's code or else by the first of them
 * (the archive it came in, if any). When the choice makes more than one version,
 * the caller's code and name would name them all alike and are left out; the
 * language still applies.
 */
export function readBibleBundle(
  files: readonly BundleFile[],
  values: BibleImportValues = {},
  onProgress?: (progress: BibleImportProgress) => void,
): BibleBundleResult {
  const skipped: SkippedBibleFile[] = [];
  const entries = expand(files, skipped);
  const formats = entries.map((entry) => bibleFormatOf(entry.name, withoutBom(entry.text)));
  const joined = (Object.keys(BibleFormats) as BibleFileFormat[])
    .filter((format) => BibleFormats[format].bookPerFile)
    .map((format) => ({ format, entries: entries.filter((_, i) => formats[i] === format) }))
    .filter((group) => group.entries.length >= 2);
  const single = entries.filter((entry) => !joined.some((group) => group.entries.includes(entry)));
  const versionCount = joined.length + single.length;
  const versionValues: BibleImportValues = versionCount > 1 ? { lang: values.lang, license: values.license } : values;

  const total = entries.length;
  let done = 0;
  const advance = () => onProgress?.({ done: ++done, total });
  onProgress?.({ done, total });

  const versions: BibleImportResult[] = [];
  for (const { format, entries: merged } of joined) {
    const books: BibleBooks = {};
    for (const entry of merged) {
      const own = BibleFormats[format].read(entry.text).books;
      if (countVerses({ books: own }) === 0) skipped.push({ name: entry.name, message: BibleImportMessages.noVerse });
      else mergeBooks(books, own);
      advance();
    }
    let refused: unknown = null;
    try {
      checkVerseLengths(books);
    } catch (error) {
      refused = error;
    }
    // The files together make one version: the one holding the verse is named, and none is kept.
    if (refused) skipped.push({ name: merged.map((entry) => entry.name).join(", "), message: importFailureMessage(refused) });
    else if (countVerses({ books }) > 0) {
      const bible = versionFrom(format, { books, file: {} }, versionValues);
      if (bible.code === "") bible.code = codeFromFileName(merged[0].fromArchive ?? merged[0].name);
      versions.push({ bible, format });
    }
  }
  for (const entry of single) {
    try {
      versions.push(importBibleSync(entry.name, entry.text, versionValues));
    } catch (error) {
      skipped.push({ name: entry.name, message: importFailureMessage(error) });
    }
    advance();
  }
  return { versions, skipped };
}

/** `readBibleBundle` of chosen files, read here rather than on the page's thread. */
export async function readBibleFiles(
  inputs: readonly BibleFileInput[],
  values: BibleImportValues = {},
  onProgress?: (progress: BibleImportProgress) => void,
): Promise<BibleBundleResult> {
  const files = await Promise.all(inputs.map(async ({ name, blob }) => ({ name, bytes: new Uint8Array(await blob.arrayBuffer()) })));
  return readBibleBundle(files, values, onProgress);
}

/** What the import worker does with a request; also run on the page when no worker can start. */
export async function answerImportRequest<R extends BibleImportRequest>(
  request: R,
  onProgress?: (progress: BibleImportProgress) => void,
): Promise<BibleImportAnswer<R>> {
  const answer =
    request.kind === "files"
      ? await readBibleFiles(request.files, request.values, onProgress)
      : importBibleSync(request.fileName, request.text, request.values);
  return answer as BibleImportAnswer<R>;
}
