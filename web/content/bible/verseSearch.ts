// The verse search of the installed versions, answered on the page's thread
// from word indexes, so that a keystroke gets its results in the same task:
// while the operator types, the browser holds back messages from a worker for
// up to 50 ms after each key, so an answer from a worker always came late.
// The indexes are built in a worker (about 0.3 s and 3 MB per full version)
// from the chapters sent to it a slice at a time, then handed over without a
// copy; without workers they are built here, a slice at a time. They are
// rebuilt each time the page starts; nothing is stored.
import { BIBLE_BOOKS } from "./books";
import type { BibleVersion } from "../model";
import type { VerseRecord } from "./scripture";
import { searchByIndex, versionChapters, VerseIndexBuilder, type VerseIndex, type VerseIndexReply, type VerseIndexRequest } from "./verseIndex";

/** A search result with the code of the version it was found in. */
export type TaggedVerse = VerseRecord & { code: string };

export interface VerseSearchOptions {
  /** Starts the worker; absent or throwing means building on this thread. */
  createWorker?: () => Worker;
  /** Runs a slice of the building when the thread has time for it. */
  later?: (slice: () => void) => void;
}

/** The longest slice of building (or of handing chapters to the worker): far from a long task. */
const SliceMs = 8;
/** Characters of verse text per message to the worker, so that copying one takes a few milliseconds. */
const MessageChars = 200_000;

type Job = { key: number; chapters: ReturnType<typeof versionChapters>; local: VerseIndexBuilder | null };

const idleOrSoon = (slice: () => void): void => {
  if (typeof requestIdleCallback === "function") requestIdleCallback(() => slice(), { timeout: 500 });
  else setTimeout(slice, 0);
};

/**
 * One per page. A version is known by its object: a version replaced under the
 * same code is a new object and gets a new index.
 */
export class VerseSearch {
  private readonly keys = new WeakMap<BibleVersion, number>();
  private readonly byKey = new Map<number, BibleVersion>();
  private readonly indexes = new Map<number, VerseIndex>();
  /** Versions whose chapters are still being built or sent, the first one first. */
  private jobs: Job[] = [];
  private sliceDue = false;
  private readonly listeners = new Set<() => void>();
  private revision = 0;
  private worker: Worker | null = null;
  private workerTried = false;
  private nextKey = 1;

  constructor(private readonly options: VerseSearchOptions = {}) {}

  /** Starts indexing new versions and forgets the ones no longer given. */
  prepare(versions: readonly BibleVersion[]): void {
    const kept = new Set<number>();
    for (const version of versions) {
      let key = this.keys.get(version);
      if (key === undefined) {
        key = this.nextKey++;
        this.keys.set(version, key);
        this.byKey.set(key, version);
        this.jobs.push(this.job(key, version));
      }
      kept.add(key);
    }
    for (const key of [...this.byKey.keys()]) if (!kept.has(key)) this.forget(key);
    this.scheduleSlice();
  }

  /** The results of every version in the given order, each capped at `limit`; undefined while one is not indexed yet. */
  searchNow(versions: readonly BibleVersion[], query: string, limit: number): TaggedVerse[] | undefined {
    this.prepare(versions);
    const indexes: VerseIndex[] = [];
    for (const version of versions) {
      const index = this.indexes.get(this.keys.get(version)!);
      if (!index) return undefined;
      indexes.push(index);
    }
    return versions.flatMap((version, at) =>
      searchByIndex(indexes[at], query, limit).map(({ book, chapter, verse }): TaggedVerse => {
        const bookId = BIBLE_BOOKS[book].id;
        return { bookId, chapter, verse, text: version.books[bookId][chapter - 1][verse - 1], code: version.code };
      }),
    );
  }

  /** The same results, once every version is indexed. */
  search(versions: readonly BibleVersion[], query: string, limit: number): Promise<TaggedVerse[]> {
    return new Promise((resolve) => {
      const attempt = () => {
        const results = this.searchNow(versions, query, limit);
        if (!results) return;
        stop();
        resolve(results);
      };
      const stop = this.subscribe(attempt);
      attempt();
    });
  }

  /** Called each time an index is ready; returns the unsubscription. */
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes each time an index is ready. */
  readonly indexedRevision = (): number => this.revision;

  private job(key: number, version: BibleVersion): Job {
    return { key, chapters: versionChapters(version.books), local: this.ensureWorker() ? null : new VerseIndexBuilder() };
  }

  private forget(key: number): void {
    const version = this.byKey.get(key);
    if (version) this.keys.delete(version);
    this.byKey.delete(key);
    this.indexes.delete(key);
    const job = this.jobs.find((candidate) => candidate.key === key);
    if (!job) return;
    this.jobs = this.jobs.filter((candidate) => candidate !== job);
    if (!job.local) this.post({ type: "cancel", key });
  }

  private scheduleSlice(): void {
    if (this.sliceDue || this.jobs.length === 0) return;
    this.sliceDue = true;
    (this.options.later ?? idleOrSoon)(() => {
      this.sliceDue = false;
      this.slice();
    });
  }

  private slice(): void {
    const end = performance.now() + SliceMs;
    while (this.jobs.length > 0 && performance.now() < end) {
      const job = this.jobs[0];
      const batch: [number, number, string[]][] = [];
      let chars = 0;
      let last = false;
      for (;;) {
        const next = job.chapters.next();
        if (next.done) {
          last = true;
          break;
        }
        const [book, chapter, verses] = next.value;
        if (job.local) job.local.addChapter(book, chapter, verses);
        else {
          batch.push(next.value);
          for (const text of verses) chars += text ? text.length : 0;
        }
        if (performance.now() >= end || chars >= MessageChars) break;
      }
      if (!job.local) this.post({ type: "chapters", key: job.key, chapters: batch, last });
      if (!last) continue;
      this.jobs.shift();
      if (job.local) this.indexed(job.key, job.local.finish());
    }
    this.scheduleSlice();
  }

  private indexed(key: number, index: VerseIndex): void {
    if (!this.byKey.has(key)) return;
    this.indexes.set(key, index);
    this.revision++;
    for (const listener of [...this.listeners]) listener();
  }

  private ensureWorker(): Worker | null {
    if (this.workerTried) return this.worker;
    this.workerTried = true;
    if (!this.options.createWorker) return null;
    try {
      const worker = this.options.createWorker();
      worker.onmessage = (event: MessageEvent<VerseIndexReply>) => this.indexed(event.data.key, event.data.index);
      // A worker that cannot start must not leave a version unindexed: build here from the start.
      worker.onerror = (event) => {
        event.preventDefault();
        worker.terminate();
        this.worker = null;
        this.jobs = [...this.byKey].filter(([key]) => !this.indexes.has(key)).map(([key, version]) => this.job(key, version));
        this.scheduleSlice();
      };
      this.worker = worker;
    } catch {
      /* built on this thread */
    }
    return this.worker;
  }

  private post(request: VerseIndexRequest): void {
    this.worker?.postMessage(request);
  }
}

/** The page's search, its indexes built in a worker where the engine has workers. */
export const verseSearch = new VerseSearch({
  createWorker: typeof Worker === "undefined" ? undefined : () => new Worker(new URL("./verseSearch.worker.ts", import.meta.url), { type: "module" }),
});
