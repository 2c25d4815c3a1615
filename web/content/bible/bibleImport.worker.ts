// Runs a Bible import off the page's thread; one request per worker.
import { answerImportRequest } from "./bibleBundle";
import { workerFailure, type BibleImportRequest, type BibleWorkerMessage } from "./bibleImport";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BibleImportRequest>) => void) | null;
  postMessage(message: BibleWorkerMessage): void;
};

scope.onmessage = (event) => {
  answerImportRequest(event.data, (progress) => scope.postMessage({ type: "progress", progress })).then(
    (result) => scope.postMessage({ type: "done", ok: true, result }),
    (error: unknown) => scope.postMessage(workerFailure(error)),
  );
};
