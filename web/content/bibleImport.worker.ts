// Runs a Bible import off the page's thread; one request per worker.
import { answerImportRequest, type BibleImportRequest } from "./bibleImport";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BibleImportRequest>) => void) | null;
  postMessage(message: unknown): void;
};

scope.onmessage = (event) => {
  scope.postMessage(answerImportRequest(event.data));
};
