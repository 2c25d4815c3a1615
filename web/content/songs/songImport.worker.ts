// Runs a song import off the page's thread; one request per worker.
import { songFailureMessage } from "./song";
import { answerSongRequest, type SongImportRequest, type SongWorkerMessage } from "./songImportRun";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<SongImportRequest>) => void) | null;
  postMessage(message: SongWorkerMessage): void;
};

scope.onmessage = (event) => {
  answerSongRequest(event.data, (progress) => scope.postMessage({ type: "progress", progress })).then(
    (result) => scope.postMessage({ type: "done", ok: true, result }),
    (error: unknown) => scope.postMessage({ type: "done", ok: false, message: songFailureMessage(error) }),
  );
};
