// Runs the song import in a worker so that a thousand files do not freeze the
// control room; on an engine without workers, on the page itself.
import type { SongImportProgress, SongImportResult } from "./songImport";

/** A chosen file, handed to the worker unread; `name` may hold its folders. */
export type SongFileInput = { name: string; blob: Blob };

export type SongImportRequest = { files: SongFileInput[]; existing: string[] };

/** What the page posts: the files a few at a time, then the start with the library's fingerprints. */
export type SongWorkerRequest = { type: "files"; files: SongFileInput[] } | { type: "start"; existing: string[] };

// Handing a file to a worker costs the page's thread (about 0.2 ms each in
// Chromium): a thousand at once would hold it for a fifth of a second.
const FilesPerMessage = 100;

export type SongWorkerMessage =
  | { type: "progress"; progress: SongImportProgress }
  | { type: "done"; ok: true; result: SongImportResult }
  | { type: "done"; ok: false; message: string };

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
  if (typeof Worker === "undefined") return answerSongRequest(request, onProgress);
  return new Promise<SongImportResult>((resolve, reject) => {
    let worker: Worker;
    try {
      worker = new Worker(new URL("./songImport.worker.ts", import.meta.url), { type: "module" });
    } catch {
      resolve(answerSongRequest(request, onProgress));
      return;
    }
    worker.onmessage = (event: MessageEvent<SongWorkerMessage>) => {
      const message = event.data;
      if (message.type === "progress") {
        onProgress?.(message.progress);
        return;
      }
      worker.terminate();
      if (message.ok) resolve(message.result);
      else reject(new Error(message.message));
    };
    // A worker that cannot start (blocked script, old engine) must not block the import.
    worker.onerror = (event) => {
      event.preventDefault();
      worker.terminate();
      resolve(answerSongRequest(request, onProgress));
    };
    void postInBatches(worker, request);
  });
}

async function postInBatches(worker: Worker, { files, existing }: SongImportRequest): Promise<void> {
  for (let at = 0; at < files.length; at += FilesPerMessage) {
    if (at > 0) await new Promise((resolve) => setTimeout(resolve, 0));
    worker.postMessage({ type: "files", files: files.slice(at, at + FilesPerMessage) } satisfies SongWorkerRequest);
  }
  worker.postMessage({ type: "start", existing } satisfies SongWorkerRequest);
}
