// The control room's local store: IndexedDB database "corvela", schema 1.
// Every write waits for its transaction to commit, so a failed write rejects
// with the database's error.
import { openDB, type DBSchema, type IDBPDatabase, type IDBPTransaction, type StoreNames } from "idb";
import type { BibleVersion, Item, MediaAsset, Playlist } from "./model";
import { MainPlaylistId } from "./model";

export const DatabaseName = "corvela";
export const DatabaseVersion = 1;

export interface CorvelaSchema extends DBSchema {
  items: { key: string; value: Item; indexes: { kind: string; title: string; updatedAt: number } };
  playlists: { key: string; value: Playlist; indexes: { updatedAt: number } };
  bibles: { key: string; value: BibleVersion; indexes: { lang: string } };
  media: { key: string; value: MediaAsset; indexes: { createdAt: number } };
  // What a setting holds is the business of its reader, which checks the shape.
  settings: { key: string; value: { key: string; value: unknown } };
}

export type CorvelaDatabase = IDBPDatabase<CorvelaSchema>;

let opening: Promise<CorvelaDatabase> | null = null;

/** The database, opened on first use and kept for the life of the page. */
export function database(): Promise<CorvelaDatabase> {
  if (!opening) {
    opening = openDB<CorvelaSchema>(DatabaseName, DatabaseVersion, {
      upgrade(db) {
        const items = db.createObjectStore("items", { keyPath: "id" });
        items.createIndex("kind", "kind");
        items.createIndex("title", "title");
        items.createIndex("updatedAt", "updatedAt");
        db.createObjectStore("playlists", { keyPath: "id" }).createIndex("updatedAt", "updatedAt");
        db.createObjectStore("bibles", { keyPath: "code" }).createIndex("lang", "lang");
        db.createObjectStore("media", { keyPath: "id" }).createIndex("createdAt", "createdAt");
        db.createObjectStore("settings", { keyPath: "key" });
      },
    });
    // A failed open is not kept: the next call tries again.
    opening.catch(() => (opening = null));
  }
  return opening;
}

/** Closes the database; the next operation opens it again. */
export async function closeDatabase(): Promise<void> {
  const pending = opening;
  opening = null;
  if (pending) (await pending.catch(() => null))?.close();
}

type StoreName = StoreNames<CorvelaSchema>;

/**
 * Runs the writes of one transaction over `stores` and settles when it has
 * committed. A write that throws at once (a record without its key, a value
 * that cannot be cloned) aborts the whole transaction, so nothing of it is kept.
 */
export async function writeTables<S extends StoreName[]>(stores: S, writes: (tx: IDBPTransaction<CorvelaSchema, S, "readwrite">) => Iterable<Promise<unknown>>): Promise<void> {
  const tx = (await database()).transaction(stores, "readwrite");
  const done = tx.done;
  const requests: Promise<unknown>[] = [];
  try {
    for (const request of writes(tx)) requests.push(request);
  } catch (error) {
    // Requests made before the failing one end with the abort; nobody waits for them.
    for (const request of [...requests, done]) request.catch(() => {});
    try {
      tx.abort();
    } catch {
      /* already finished */
    }
    throw error;
  }
  await Promise.all([...requests, done]);
}

function write<S extends StoreName>(store: S, writes: (tx: IDBPTransaction<CorvelaSchema, [S], "readwrite">) => Iterable<Promise<unknown>>): Promise<void> {
  return writeTables<[S]>([store], writes);
}

function putOne<S extends StoreName>(store: S, value: CorvelaSchema[S]["value"]): Promise<void> {
  return write(store, (tx) => [tx.store.put(value)]);
}

function deleteOne(store: StoreName, key: string): Promise<void> {
  return write(store, (tx) => [tx.store.delete(key)]);
}

export async function countItems(): Promise<number> {
  return (await database()).count("items");
}

export async function allItems(): Promise<Item[]> {
  return (await database()).getAll("items");
}

export function putItem(item: Item): Promise<void> {
  return putOne("items", item);
}

// Each put copies its item on the page's thread: a thousand songs at once
// would hold it for a tenth of a second.
const PutsPerStep = 100;

/** Puts every item in one transaction, a step at a time so the page draws between steps: all are written or none. */
export async function putItems(items: readonly Item[]): Promise<void> {
  const tx = (await database()).transaction("items", "readwrite");
  try {
    for (let at = 0; at < items.length; at += PutsPerStep) {
      const step: Promise<unknown>[] = [];
      for (const item of items.slice(at, at + PutsPerStep)) {
        const request = tx.store.put(item);
        // A put that throws aborts the others of its step, which nobody would wait for.
        request.catch(() => {});
        step.push(request);
      }
      // Waiting on the step's own requests keeps the transaction open.
      await Promise.all(step);
    }
    await tx.done;
  } catch (error) {
    tx.done.catch(() => {});
    try {
      tx.abort();
    } catch {
      /* already finished */
    }
    throw error;
  }
}

export function deleteItem(id: string): Promise<void> {
  return deleteOne("items", id);
}

export async function getPlaylist(id: string = MainPlaylistId): Promise<Playlist | undefined> {
  return (await database()).get("playlists", id);
}

export function putPlaylist(playlist: Playlist): Promise<void> {
  return putOne("playlists", playlist);
}

export async function allBibles(): Promise<BibleVersion[]> {
  return (await database()).getAll("bibles");
}

export async function getBible(code: string): Promise<BibleVersion | undefined> {
  return (await database()).get("bibles", code);
}

export function putBible(version: BibleVersion): Promise<void> {
  return putOne("bibles", version);
}

export function deleteBible(code: string): Promise<void> {
  return deleteOne("bibles", code);
}

/** All media, newest first. */
export async function allMedia(): Promise<MediaAsset[]> {
  const oldestFirst = await (await database()).getAllFromIndex("media", "createdAt");
  return oldestFirst.reverse();
}

export function putMedia(asset: MediaAsset): Promise<void> {
  return putOne("media", asset);
}

export function deleteMedia(id: string): Promise<void> {
  return deleteOne("media", id);
}

/** The stored value of a setting; the fallback when there is none or it is null. */
export async function getSetting<F>(key: string, fallback: F): Promise<unknown> {
  const record = await (await database()).get("settings", key);
  const value = record?.value;
  return value === null || value === undefined ? fallback : value;
}

export function putSetting(key: string, value: unknown): Promise<void> {
  return putOne("settings", { key, value });
}
