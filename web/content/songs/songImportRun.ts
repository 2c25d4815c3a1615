// Runs the song import in a worker so that a thousand files do not freeze the
// control room; on an engine without workers, on the page itself.
import { runWorkerTask, type WorkerTaskMessage } from "../../shared/workerTask";
import type { SongImportProgress, SongImportResult } from "./songImport";

/** A chosen file, handed to the worker unread; `name` may hold its folders. */
export type SongFileInput = { name: string; blob: Blob };

export type SongImportRequest = { files: SongFileInput[]; existing: string[] };

/** What the page posts: the files a few at a time, then the start with the library's fingerprints. */
export type SongWorkerRequest = { type: "files"; files: SongFileInput[] } | { type: "start"; existing: string[] };

// Handing a file to a worker costs the page's thread (about 0.2 ms each in
// Chromium): a thousand at once would hold it for a fifth of a second.
const FilesPerMessage = 100;

export type SongWorkerMessage = WorkerTaskMessage<SongImportProgress, SongImportResult, { message: string }>;

/** What the worker does with a request; also run on the page when no worker can start. */
export async function answerSongRequest(request: SongImportRequest, onProgress?: (progress: SongImportProgress) => void): Promise<SongImportResult> {
  const [{ importSongFiles }, { loadSqlInBrowser }] = await Promise.all([import("./songImport"), import("./sqlBrowser")]);
  const files = await Promise.all(request.files.map(async ({ name, blob }) => ({ name, bytes: new Uint8Array(await blob.arrayBuffer()) })));
  return importSongFiles(files, { existing: request.existing, onProgress, loadSql: loadSqlInBrowser });
}

export function importSongs(
  files: SongFileInput[],
  existing: string[],
  onProgress?: (progress: SongImportProgress) => void,
): Promise<SongImportResult> {
  const request: SongImportRequest = { files, existing };
  return runWorkerTask({
    start: () => new Worker(new URL("./songImport.worker.ts", import.meta.url), { type: "module" }),
    send: (worker) => void postInBatches(worker, request),
    here: () => answerSongRequest(request, onProgress),
    failed: ({ message }: { message: string }) => new Error(message),
    onProgress,
  });
}

async function postInBatches(worker: Worker, { files, existing }: SongImportRequest): Promise<void> {
  for (let at = 0; at < files.length; at += FilesPerMessage) {
    if (at > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    worker.postMessage({ type: "files", files: files.slice(at, at + FilesPerMessage) } satisfies SongWorkerRequest);
  }
  worker.postMessage({ type: "start", existing } satisfies SongWorkerRequest);
}
