import { IDBFactory } from "fake-indexeddb";
import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { allBibles, allItems, closeDatabase, deleteBible, deleteItem, getPlaylist, putBible } from "./db";
import { makeDemoItems, scriptureItem, seedLibrary } from "./demo";
import { countVerses } from "./model";

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
});
afterEach(() => closeDatabase());

async function seededOrder() {
  const playlist = await getPlaylist();
  const items = new Map((await allItems()).map((item) => [item.id, item]));
  return { playlist, titles: playlist?.itemIds.map((id) => items.get(id)?.title), count: items.size };
}

describe("demonstration items", () => {
  it("are the countdown, the welcome, the song and two passages", () => {
    const [countdown, welcome, song, john, psalm] = makeDemoItems(1000);
    expect(countdown).toMatchObject({ kind: "countdown", title: "Le culte commence dans 5 min", createdAt: 1000, updatedAt: 1000 });
    expect(countdown.slides).toEqual([
      {
        id: expect.any(String),
        kind: "countdown",
        section: "countdown",
        label: "5:00",
        title: "Le culte commence dans",
        countdownSec: 300,
        text: { lines: [] },
        background: { type: "preset", id: "midnight" },
      },
    ]);
    expect(welcome.slides.map((slide) => [slide.label, slide.title, slide.text.lines, slide.background])).toEqual([
      ["Bienvenue", "Bienvenue à la maison", ["Culte de célébration", "Dimanche · 10 h 00"], { type: "preset", id: "dawn" }],
      ["Cette semaine", "Cette semaine", ["Mercredi 19 h — Étude biblique", "Samedi 15 h — Répétition louange"], { type: "preset", id: "dawn" }],
    ]);
    expect(song.slides.map((slide) => slide.label)).toEqual([
      "Couplet 1", "Pré-refrain", "Refrain", "Couplet 2", "Pré-refrain", "Refrain", "Pont", "Refrain",
    ]);
    expect(john.slides.map((slide) => [slide.label, slide.secondary?.reference, slide.dualLayout])).toEqual([
      ["Jean 3:16", "John 3:16", "split"],
      ["Jean 3:17", "John 3:17", "split"],
      ["Jean 3:18", "John 3:18", "split"],
    ]);
    expect(psalm.slides.map((slide) => [slide.label, slide.dualLayout])).toEqual([
      ["Psaumes 23:1", "stacked"],
      ["Psaumes 23:2", "stacked"],
      ["Psaumes 23:3", "stacked"],
      ["Psaumes 23:4", "stacked"],
    ]);
    const ids = [countdown, welcome, song, john, psalm].flatMap((item) => [item.id, ...item.slides.map((slide) => slide.id)]);
    expect(new Set(ids).size).toBe(ids.length);
  });
});

describe("scriptureItem", () => {
  it("makes the seeded scripture item and throws on a reference it lacks", () => {
    const item = scriptureItem("Ps 23:1-4", "KJV", "stacked");
    expect(item.kind).toBe("scripture");
    expect(item.title).toBe("Psaumes 23:1-4 · LSG + KJV");
    expect(item.slides.map((slide) => slide.label)).toEqual(["Psaumes 23:1", "Psaumes 23:2", "Psaumes 23:3", "Psaumes 23:4"]);
    expect(item.slides.every((slide) => slide.dualLayout === "stacked")).toBe(true);
    expect(() => scriptureItem("Ps 22")).toThrow("Psaumes 22 n'est pas dans LSG");
  });
});

describe("seedLibrary", () => {
  it("fills an empty store with the service and both versions", async () => {
    await seedLibrary();
    const { playlist, titles, count } = await seededOrder();
    expect(count).toBe(5);
    expect(playlist?.name).toBe("Culte du dimanche");
    expect(titles).toEqual([
      "Le culte commence dans 5 min",
      "Bienvenue",
      "Tu es la lumière",
      "Jean 3:16-18 · LSG + KJV",
      "Psaumes 23:1-4 · LSG + KJV",
    ]);
    const bibles = await allBibles();
    expect(bibles.map((bible) => [bible.code, countVerses(bible)]).sort()).toEqual([
      ["KJV", 30],
      ["LSG", 30],
    ]);
  });

  it("seeds once when two control rooms start together", async () => {
    await Promise.all([seedLibrary(), seedLibrary(), seedLibrary()]);
    const { count, playlist } = await seededOrder();
    expect(count).toBe(5);
    expect(playlist?.itemIds).toHaveLength(5);
  });

  it("writes nothing once the library holds an item, even without playlist or versions", async () => {
    await seedLibrary();
    const [first, ...others] = await allItems();
    await Promise.all(others.map((item) => deleteItem(item.id)));
    await Promise.all(["LSG", "KJV"].map((code) => deleteBible(code)));
    await seedLibrary();
    expect((await allItems()).map((item) => item.id)).toEqual([first.id]);
    expect(await allBibles()).toEqual([]);
  });

  it("keeps an installed full version of a demonstration code", async () => {
    const full = { code: "LSG", name: "Louis Segond (complète)", lang: "fr", source: "Import USFM", books: { Gen: [["a"]] } };
    await putBible(full);
    await seedLibrary();
    const bibles = await allBibles();
    expect(bibles.find((bible) => bible.code === "LSG")).toEqual(full);
    expect(bibles.find((bible) => bible.code === "KJV")?.source).toBe("Démo (extraits)");
    expect((await seededOrder()).count).toBe(5);
  });

  it("stores nothing when a write of the transaction fails", async () => {
    // A version without its key makes the last put of the seeding transaction fail.
    const { demoBibles } = await import("./bible/demoBibles");
    const original = demoBibles[1].code;
    (demoBibles[1] as { code: unknown }).code = undefined;
    try {
      await expect(seedLibrary()).rejects.toBeDefined();
    } finally {
      (demoBibles[1] as { code: unknown }).code = original;
    }
    expect(await allItems()).toEqual([]);
    expect(await getPlaylist()).toBeUndefined();
    expect(await allBibles()).toEqual([]);
  });
});
