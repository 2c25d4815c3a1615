// Holds the word indexes of the installed versions and answers searches, off the page's thread.
import { answerVerseSearch, type VerseIndex, type VerseSearchRequest } from "./verseIndex";

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<VerseSearchRequest>) => void) | null;
  postMessage(message: unknown): void;
};

const indexes = new Map<number, VerseIndex>();

scope.onmessage = (event) => {
  const reply = answerVerseSearch(indexes, event.data);
  if (reply) scope.postMessage(reply);
};
