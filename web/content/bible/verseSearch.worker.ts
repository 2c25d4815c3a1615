// Builds the word indexes of the installed versions off the page's thread and
// hands each one over whole; the page searches them itself.
import { answerVerseIndex, verseIndexBuffers, type VerseIndexBuilder, type VerseIndexRequest } from "./verseIndex";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<VerseIndexRequest>) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
};

const building = new Map<number, VerseIndexBuilder>();

scope.onmessage = (event) => {
  const reply = answerVerseIndex(building, event.data);
  if (reply) scope.postMessage(reply, verseIndexBuffers(reply.index));
};
