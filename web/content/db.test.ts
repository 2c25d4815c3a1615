import "fake-indexeddb/auto";
import { unwrap } from "idb";
import { afterEach, describe, expect, it } from "vitest";
import { allBibles, allItems, allMedia, closeDatabase, countItems, database, deleteBible, deleteItem, deleteMedia, getBible, getPlaylist, getSetting, putBible, putItem, putItems, putMedia, putPlaylist, putSetting } from "./db";
import type { BibleVersion, Item, MediaAsset } from "./model";

const item = (id: string, title = id): Item => ({ id, kind: "song", title, slides: [], createdAt: 1, updatedAt: 2 });
const media = (id: string, createdAt: number): MediaAsset => ({ id, name: `${id}.png`, url: `/media/${id}.png`, type: "image", createdAt });
const bible = (code: string, lang = "fr"): BibleVersion => ({ code, name: code, lang, source: "Import JSON", books: { John: [["Au commencement"]] } });

afterEach(async () => {
  await closeDatabase();
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.deleteDatabase("corvela");
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
  });
});

describe("schema", () => {
  it("creates the five stores with their key paths and indexes at version 1", async () => {
    const db = await database();
    expect(db.name).toBe("corvela");
    expect(db.version).toBe(1);
    expect([...db.objectStoreNames].sort()).toEqual(["bibles", "items", "media", "playlists", "settings"]);
    const tx = db.transaction(["items", "playlists", "bibles", "media", "settings"]);
    const shape = (name: "items" | "playlists" | "bibles" | "media" | "settings") => {
      const store = tx.objectStore(name);
      return [store.keyPath, [...store.indexNames].sort()];
    };
    expect(shape("items")).toEqual(["id", ["kind", "title", "updatedAt"]]);
    expect(shape("playlists")).toEqual(["id", ["updatedAt"]]);
    expect(shape("bibles")).toEqual(["code", ["lang"]]);
    expect(shape("media")).toEqual(["id", ["createdAt"]]);
    expect(shape("settings")).toEqual(["key", []]);
  });
});

describe("tables", () => {
  it("items: put, put many, count, read all, delete", async () => {
    await putItem(item("a"));
    await putItems([item("b"), item("c")]);
    await putItem(item("a", "Renommé"));
    expect(await countItems()).toBe(3);
    expect((await allItems()).find((i) => i.id === "a")?.title).toBe("Renommé");
    await deleteItem("b");
    expect((await allItems()).map((i) => i.id).sort()).toEqual(["a", "c"]);
  });

  it("playlist main", async () => {
    expect(await getPlaylist()).toBeUndefined();
    await putPlaylist({ id: "main", name: "Culte du dimanche", itemIds: ["a", "a", "gone"], updatedAt: 5 });
    expect(await getPlaylist("main")).toEqual({ id: "main", name: "Culte du dimanche", itemIds: ["a", "a", "gone"], updatedAt: 5 });
  });

  it("bibles: a put replaces the version of the same code", async () => {
    await putBible(bible("LSG"));
    await putBible({ ...bible("LSG"), name: "Louis Segond 1910" });
    await putBible(bible("KJV", "en"));
    expect((await allBibles()).map((b) => b.code).sort()).toEqual(["KJV", "LSG"]);
    expect((await getBible("LSG"))?.name).toBe("Louis Segond 1910");
    expect((await getBible("LSG"))?.books.John[0][0]).toBe("Au commencement");
    await deleteBible("LSG");
    expect(await getBible("LSG")).toBeUndefined();
  });

  it("media newest first", async () => {
    await putMedia(media("old", 100));
    await putMedia(media("new", 300));
    await putMedia(media("mid", 200));
    expect((await allMedia()).map((m) => m.id)).toEqual(["new", "mid", "old"]);
    await deleteMedia("mid");
    expect((await allMedia()).map((m) => m.id)).toEqual(["new", "old"]);
  });
});

describe("settings", () => {
  it("falls back when never written or written as null", async () => {
    expect(await getSetting("bible.prefs", "fallback")).toBe("fallback");
    expect(await getSetting("live.look", undefined)).toBeUndefined();
    await putSetting("bible.prefs", { primary: "KJV", secondary: null, layout: "stacked" });
    expect(await getSetting("bible.prefs", null)).toEqual({ primary: "KJV", secondary: null, layout: "stacked" });
    await putSetting("bible.prefs", null);
    expect(await getSetting("bible.prefs", "fallback")).toBe("fallback");
  });

  it("keeps falsy values that are not null", async () => {
    await putSetting("live.look", false as never);
    expect(await getSetting("live.look", "fallback")).toBe(false);
  });
});

describe("failed writes reject", () => {
  it("a record without its key", async () => {
    await expect(putItem({ title: "sans id" } as unknown as Item)).rejects.toMatchObject({ name: "DataError" });
    await expect(putMedia({ id: "m", createdAt: 1, name: "x", url: "u", type: "image", onload: () => {} } as unknown as MediaAsset)).rejects.toMatchObject({ name: "DataCloneError" });
  });

  it("one bad item in a batch writes none of them", async () => {
    await expect(putItems([item("ok"), { title: "sans id" } as unknown as Item])).rejects.toBeDefined();
    expect(await countItems()).toBe(0);
  });

  it("a commit that fails rejects even though the request itself succeeded", async () => {
    // Abort each transaction from the success of its put: only the commit fails.
    const raw = unwrap(await database());
    const transaction = raw.transaction;
    raw.transaction = function (this: IDBDatabase, ...args: Parameters<IDBDatabase["transaction"]>) {
      const tx = transaction.apply(this, args);
      const objectStore = tx.objectStore;
      tx.objectStore = (name: string) => {
        const store = objectStore.call(tx, name);
        const put = store.put;
        store.put = (...values: Parameters<IDBObjectStore["put"]>) => {
          const request = put.apply(store, values);
          request.addEventListener("success", () => tx.abort());
          return request;
        };
        return store;
      };
      return tx;
    } as IDBDatabase["transaction"];
    try {
      await expect(putPlaylist({ id: "main", name: "x", itemIds: [], updatedAt: 1 })).rejects.toMatchObject({ name: "AbortError" });
    } finally {
      delete (raw as Partial<IDBDatabase>).transaction;
    }
    expect(raw.transaction).toBe(IDBDatabase.prototype.transaction);
    expect(await getPlaylist()).toBeUndefined();
  });
});
