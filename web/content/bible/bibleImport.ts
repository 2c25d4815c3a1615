// Reads a Bible file into a new BibleVersion, whatever its format (see
// bibleFormats). `importBibleSync` does the work; `importBible` and
// `importBibleFiles` run it in a worker so that a full Bible does not freeze
// the control room.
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
