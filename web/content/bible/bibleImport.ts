// Reads a Bible file into a new BibleVersion, whatever its format (see
// bibleFormats). `importBibleSync` does the work; `importBible` and
// `importBibleFiles` run it in a worker so that a full Bible does not freeze
// the control room.
import { runWorkerTask, type WorkerTaskMessage } from "../../shared/workerTask";
import type { BibleBundleResult } from "./bibleBundle";
import { bibleFormatOf, readBibleAs, UnknownFormatMessage, withoutBom, type BibleImportResult } from "./bibleFormats";
import { BibleImportError, BibleImportMessages, checkVerseLengths, codeFromFileName, type BibleImportValues } from "./importedBible";
import { countVerses } from "../model";

export function importBibleSync(fileName: string, fileText: string, values: BibleImportValues = {}): BibleImportResult {
  const text = withoutBom(fileText);
  const format = bibleFormatOf(fileName, text);
  if (!format) throw new BibleImportError(UnknownFormatMessage);
  const result = readBibleAs(format, text, values);
  if (countVerses(result.bible) === 0) throw new BibleImportError(BibleImportMessages.noVerse);
  checkVerseLengths(result.bible.books);
  if (result.bible.code === "") result.bible.code = codeFromFileName(fileName);
  return result;
}

// ---------------------------------------------------------------- worker

/** A chosen file, handed to the worker unread. */
export type BibleFileInput = { name: string; blob: Blob };

/** Files read so far out of all the Bible files of a choice (archives counted by their contents). */
export type BibleImportProgress = { done: number; total: number };

export type BibleImportRequest =
  | { kind: "text"; fileName: string; text: string; values: BibleImportValues }
  | { kind: "files"; files: BibleFileInput[]; values: BibleImportValues };

export type BibleImportAnswer<R extends BibleImportRequest> = R extends { kind: "files" } ? BibleBundleResult : BibleImportResult;

export type BibleWorkerMessage = WorkerTaskMessage<BibleImportProgress, BibleImportResult | BibleBundleResult, { name: string; message: string }>;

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
  return runWorkerTask({
    start: () => new Worker(new URL("./bibleImport.worker.ts", import.meta.url), { type: "module" }),
    send: (worker) => worker.postMessage(request),
    here: () => answerHere(request, onProgress),
    failed: ({ name, message }: { name: string; message: string }) => rebuildError(name, message),
    onProgress,
  }) as Promise<BibleImportAnswer<R>>;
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
