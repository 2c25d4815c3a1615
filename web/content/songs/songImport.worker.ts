// Runs a song import off the page's thread; one import per worker. The files
// come a few at a time, then the start.
import { songFailureMessage } from "./song";
import { answerSongRequest, type SongFileInput, type SongWorkerMessage, type SongWorkerRequest } from "./songImportRun";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<SongWorkerRequest>) => void) | null;
  postMessage(message: SongWorkerMessage): void;
};

const files: SongFileInput[] = [];

scope.onmessage = (event) => {
  const request = event.data;
  if (request.type === "files") {
    files.push(...request.files);
    return;
  }
  answerSongRequest({ files, existing: request.existing }, (progress) => scope.postMessage({ type: "progress", progress })).then(
    (result) => scope.postMessage({ type: "done", ok: true, result }),
    (error: unknown) => scope.postMessage({ type: "done", ok: false, message: songFailureMessage(error) }),
  );
};
