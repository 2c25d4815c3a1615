// The verse search of the installed versions, answered from word indexes held
// in a worker, so that neither building them nor searching them takes time
// from the page while the operator types. The indexes are rebuilt each time
// the page starts (about 0.3 s and 3 MB per full version, in the worker);
// nothing is stored. Without workers (tests, old engines) the same indexes
// are built on this thread on first use.
import { BIBLE_BOOKS } from "./books";
import type { BibleVersion } from "./model";
import type { VerseRecord } from "./scripture";
import { answerVerseSearch, type VerseIndex, type VerseSearchReply, type VerseSearchRequest } from "./verseIndex";

/** A search result with the code of the version it was found in. */
export type TaggedVerse = VerseRecord & { code: string };

function tagged(version: BibleVersion, triples: readonly number[]): TaggedVerse[] {
  const results: TaggedVerse[] = [];
  for (let i = 0; i + 2 < triples.length; i += 3) {
    const bookId = BIBLE_BOOKS[triples[i]].id;
    const chapter = triples[i + 1];
    const verse = triples[i + 2];
    results.push({ bookId, chapter, verse, text: version.books[bookId][chapter - 1][verse - 1], code: version.code });
  }
  return results;
}

export interface VerseSearchOptions {
  /** Starts the worker; absent or throwing means searching on this thread. */
  createWorker?: () => Worker;
}

type SearchRequest = Extract<VerseSearchRequest, { type: "search" }>;

/**
 * One per page. A version is known by its object: a version replaced under the
 * same code is a new object and gets a new index.
 */
export class VerseSearch {
  private readonly keys = new WeakMap<BibleVersion, number>();
  private readonly byKey = new Map<number, BibleVersion>();
  private readonly localIndexes = new Map<number, VerseIndex>();
  private readonly waiting = new Map<number, { request: SearchRequest; resolve: (found: number[][]) => void }>();
  private worker: Worker | null = null;
  private workerFailed = false;
  private nextKey = 1;
  private nextRequest = 1;

  constructor(private readonly options: VerseSearchOptions = {}) {}

  /** Hands new versions to the worker for indexing and forgets the ones no longer given. */
  prepare(versions: readonly BibleVersion[]): void {
    const worker = this.ensureWorker();
    const kept: number[] = [];
    for (const version of versions) {
      let key = this.keys.get(version);
      if (key === undefined) {
        key = this.nextKey++;
        this.keys.set(version, key);
        this.byKey.set(key, version);
        worker?.postMessage({ type: "index", key, books: version.books } satisfies VerseSearchRequest);
      }
      kept.push(key);
    }
    for (const key of [...this.byKey.keys()]) if (!kept.includes(key)) this.byKey.delete(key);
    this.send({ type: "keep", keys: kept });
  }

  /** The results of every version in the given order, each capped at `limit`. */
  search(versions: readonly BibleVersion[], query: string, limit: number): Promise<TaggedVerse[]> {
    this.prepare(versions);
    const list = [...versions];
    const request: SearchRequest = { type: "search", id: this.nextRequest++, keys: list.map((version) => this.keys.get(version)!), query, limit };
    return new Promise<number[][]>((resolve) => {
      this.waiting.set(request.id, { request, resolve });
      this.send(request);
    }).then((found) => list.flatMap((version, at) => tagged(version, found[at] ?? [])));
  }

  private ensureWorker(): Worker | null {
    if (this.worker || this.workerFailed) return this.worker;
    this.workerFailed = true;
    if (!this.options.createWorker) return null;
    try {
      const worker = this.options.createWorker();
      worker.onmessage = (event: MessageEvent<VerseSearchReply>) => this.settle(event.data);
      // A worker that cannot start must not leave a search unanswered: answer here from now on.
      worker.onerror = (event) => {
        event.preventDefault();
        worker.terminate();
        this.worker = null;
        for (const { request } of [...this.waiting.values()]) this.send(request);
      };
      this.worker = worker;
      this.workerFailed = false;
    } catch {
      /* searched on this thread */
    }
    return this.worker;
  }

  private send(request: VerseSearchRequest): void {
    if (this.worker) {
      this.worker.postMessage(request);
      return;
    }
    const reply = answerVerseSearch(this.localIndexes, request, (key) => this.byKey.get(key)?.books);
    if (reply) queueMicrotask(() => this.settle(reply));
  }

  private settle(reply: VerseSearchReply): void {
    const entry = this.waiting.get(reply.id);
    if (!entry) return;
    this.waiting.delete(reply.id);
    entry.resolve(reply.found);
  }
}

/** The page's search, with its worker where the engine has workers. */
export const verseSearch = new VerseSearch({
  createWorker: typeof Worker === "undefined" ? undefined : () => new Worker(new URL("./verseSearch.worker.ts", import.meta.url), { type: "module" }),
});
