import "fake-indexeddb/auto";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import { afterEach, describe, expect, it, vi } from "vitest";
import { closeDatabase, putBible, putItem, putMedia, putPlaylist, putSetting } from "../db";
import type { Item } from "../model";
import { BackupFormatVersion, BackupMessages, backupFileName, describeCounts, readBackup } from "./backupFile";
import { seedLibrary } from "../demo";
import { backupLibrary, dailyCopy, replaceLibrary, restoreLibrary, snapshotLibrary } from "./libraryBackup";

afterEach(async () => {
  await closeDatabase();
  await new Promise<void>((resolve, reject) => {
    const request = indexedDB.deleteDatabase("corvela");
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
  });
});

const song: Item = {
  id: "s1",
  kind: "song",
  title: "Grand Dieu, nous te bénissons",
  slides: [
    {
      id: "a",
      kind: "song",
      section: "verse",
      label: "Couplet 1",
      text: { lines: ["Grand Dieu, nous te bénissons,", "Nous célébrons tes louanges !"], lang: "fr" },
      secondary: { lines: ["Great God, we bless you,", "we sing your praise!"], lang: "en" },
      chords: ["[G]Grand Dieu, nous [D]te bénissons,", "Nous [C]célébrons tes [G]louanges !"],
    },
    { id: "b", kind: "song", section: "chorus", label: "Refrain", text: { lines: ["Éternel, Éternel"], lang: "fr" } },
  ],
  languages: ["fr", "en"],
  song: { authors: ["Ignaz Franz"], copyright: "Domaine public", book: "ATG", number: "12", verseOrder: ["v1", "c"], source: "openlyrics" },
  createdAt: 10,
  updatedAt: 20,
};
const notice: Item = { id: "n1", kind: "announcement", title: "Repas", slides: [], background: { type: "color", color: "#123456" }, createdAt: 1, updatedAt: 2 };

async function fillLibrary(): Promise<void> {
  await putItem(song);
  await putItem(notice);
  await putPlaylist({ id: "main", name: "Culte du dimanche", itemIds: ["s1", "n1", "s1"], updatedAt: 5 });
  await putBible({ code: "LSG", name: "Louis Segond 1910", lang: "fr", source: "Import JSON", books: { John: [["Au commencement était la Parole"], ["", "Trois jours après"]] } });
  await putBible({ code: "lsg", name: "Autre casse", lang: "fr", source: "Import JSON", books: {} });
  await putSetting("bible.prefs", { primary: "LSG", secondary: null, layout: "stacked" });
  await putMedia({ id: "m1", name: "croix.png", url: "/media/croix.png", type: "image", createdAt: 3 });
}

const sorted = <T extends Record<string, unknown>>(rows: T[], key: keyof T) => [...rows].sort((a, b) => String(a[key]).localeCompare(String(b[key])));
const normal = (snapshot: Awaited<ReturnType<typeof snapshotLibrary>>) => ({
  items: sorted(snapshot.items as unknown as Record<string, unknown>[], "id"),
  playlists: snapshot.playlists,
  bibles: sorted(snapshot.bibles as unknown as Record<string, unknown>[], "code"),
  settings: snapshot.settings,
  media: snapshot.media,
});

/** A backup file with its manifest (and more files) replaced. */
function craftedBackup(manifest: unknown, more: Record<string, string> = {}): Uint8Array {
  const files: Record<string, Uint8Array> = { "items.json": strToU8("[]"), "playlists.json": strToU8("[]"), "settings.json": strToU8("[]"), "media.json": strToU8("[]") };
  if (manifest !== undefined) files["manifest.json"] = strToU8(typeof manifest === "string" ? manifest : JSON.stringify(manifest));
  for (const [name, text] of Object.entries(more)) files[name] = strToU8(text);
  return zipSync(files);
}

describe("backup and restore", () => {
  it("gives back the same library after the local store was wiped", async () => {
    await fillLibrary();
    const before = await snapshotLibrary();
    const file = await backupLibrary(1_000);
    await replaceLibrary({ items: [], playlists: [], bibles: [], settings: [], media: [] });
    expect((await snapshotLibrary()).items).toEqual([]);

    const restored = await restoreLibrary(file);
    expect(restored).toEqual({ status: "restored", counts: { items: 2, songs: 1, playlists: 1, bibles: 2, settings: 1, media: 1 } });
    expect(normal(await snapshotLibrary())).toEqual(normal(before));
  });

  it("replaces what was there: records absent from the backup are gone", async () => {
    await putItem(song);
    const file = await backupLibrary();
    await putItem(notice);
    await putMedia({ id: "m2", name: "x.png", url: "/media/x.png", type: "image", createdAt: 1 });
    await restoreLibrary(file);
    const after = await snapshotLibrary();
    expect(after.items.map((item) => item.id)).toEqual(["s1"]);
    expect(after.media).toEqual([]);
  });

  it("asks with what the file holds, and writes nothing when the answer is no", async () => {
    await fillLibrary();
    const file = await backupLibrary(7);
    await putItem({ ...notice, id: "n2" });
    const before = normal(await snapshotLibrary());
    const confirm = vi.fn(() => false);
    expect(await restoreLibrary(file, confirm)).toEqual({ status: "cancelled" });
    expect(confirm).toHaveBeenCalledWith(expect.objectContaining({ createdAt: 7, counts: expect.objectContaining({ items: 2, songs: 1, bibles: 2 }) }));
    expect(normal(await snapshotLibrary())).toEqual(before);
  });

  it("writes a manifest with the format and app versions", async () => {
    await fillLibrary();
    const manifest = JSON.parse(strFromU8(unzipSync(await backupLibrary(42))["manifest.json"]));
    expect(manifest).toMatchObject({ format: "corvela-backup", formatVersion: BackupFormatVersion, createdAt: 42, counts: { items: 2, bibles: 2 } });
    expect(manifest.appVersion).toMatch(/^\d+\.\d+/);
  });
});

describe("refused files write nothing", () => {
  const manifest = { format: "corvela-backup", formatVersion: 1, appVersion: "1.0.0", createdAt: 0 };
  const cases: { name: string; file: () => Uint8Array; message: string | RegExp }[] = [
    { name: "not a zip", file: () => strToU8("bonjour"), message: BackupMessages.notBackup },
    { name: "a zip without manifest", file: () => craftedBackup(undefined), message: BackupMessages.notBackup },
    { name: "another program's zip", file: () => craftedBackup({ format: "songs", formatVersion: 1 }), message: BackupMessages.notBackup },
    { name: "a newer format", file: () => craftedBackup({ ...manifest, formatVersion: BackupFormatVersion + 1, appVersion: "9.0.0" }), message: /plus récente de Corvela \(9\.0\.0, format 2\)/ },
    { name: "a format that is no number", file: () => craftedBackup({ ...manifest, formatVersion: "1" }), message: BackupMessages.unknownFormat },
    { name: "a format below one", file: () => craftedBackup({ ...manifest, formatVersion: 0 }), message: BackupMessages.unknownFormat },
    { name: "an unreadable manifest", file: () => craftedBackup("{pas du json"), message: BackupMessages.notBackup },
    {
      name: "an item without slides, after good ones",
      file: () => craftedBackup(manifest, { "items.json": JSON.stringify([song, { ...notice, slides: undefined }]) }),
      message: BackupMessages.damaged("élément n° 2 invalide"),
    },
    {
      name: "a slide of an unknown section",
      file: () => craftedBackup(manifest, { "items.json": JSON.stringify([{ ...song, slides: [{ ...song.slides[0], section: "refrain" }] }]) }),
      message: BackupMessages.damaged("élément n° 1 invalide"),
    },
    {
      name: "a song with one language named, not a pair",
      file: () => craftedBackup(manifest, { "items.json": JSON.stringify([{ ...song, languages: ["fr"] }]) }),
      message: BackupMessages.damaged("élément n° 1 invalide"),
    },
    {
      name: "a translation whose language is no text",
      file: () => craftedBackup(manifest, { "items.json": JSON.stringify([{ ...song, slides: [{ ...song.slides[0], secondary: { lines: ["x"], lang: 2 } }] }]) }),
      message: BackupMessages.damaged("élément n° 1 invalide"),
    },
    { name: "a Bible chapter that is not a list", file: () => craftedBackup(manifest, { "bibles/0.json": JSON.stringify({ code: "X", name: "X", lang: "fr", source: "s", books: { John: ["texte"] } }) }), message: BackupMessages.damaged("Bible 0.json invalide") },
    { name: "a missing table", file: () => zipSync({ "manifest.json": strToU8(JSON.stringify(manifest)) }), message: BackupMessages.damaged("items.json manque") },
  ];

  it.each(cases)("$name", async ({ file, message }) => {
    await fillLibrary();
    const before = normal(await snapshotLibrary());
    const confirm = vi.fn(() => true);
    const result = await restoreLibrary(file(), confirm);
    expect(result.status).toBe("refused");
    if (result.status === "refused") expect(result.message).toMatch(message);
    expect(confirm).not.toHaveBeenCalled();
    expect(normal(await snapshotLibrary())).toEqual(before);
  });

  it("a record the store cannot keep aborts the whole restore", async () => {
    await fillLibrary();
    const before = normal(await snapshotLibrary());
    const unstorable = { ...notice, id: "z", title: (() => "x") as unknown as string };
    await expect(replaceLibrary({ items: [song, unstorable], playlists: [], bibles: [], settings: [], media: [] })).rejects.toThrow();
    expect(normal(await snapshotLibrary())).toEqual(before);
  });
});

describe("the day's copy", () => {
  it("is not made from an empty library nor a fresh profile's demonstration, and is once it is edited", async () => {
    expect(await dailyCopy()).toBeNull();
    await seedLibrary();
    expect(await dailyCopy()).toBeNull();
    const [first] = (await snapshotLibrary()).items;
    await putItem({ ...first, title: "Culte de Noël", updatedAt: first.updatedAt + 1 });
    const copy = await dailyCopy();
    expect(copy && (await readBackup(copy)).ok).toBe(true);
  });
});

describe("file facts", () => {
  it("reads its own counts back and says them in French", async () => {
    await fillLibrary();
    const reading = await readBackup(await backupLibrary());
    expect(reading.ok && describeCounts(reading.manifest.counts)).toBe("2 éléments (dont 1 chant), 2 Bibles, 1 média, 1 réglage, 1 liste");
    expect(describeCounts({ items: 0, songs: 0, playlists: 0, bibles: 0, settings: 0, media: 0 })).toBe("0 élément");
  });

  it("names the file by the local day", () => {
    expect(backupFileName(new Date(2027, 0, 5, 23, 59))).toBe("corvela-sauvegarde-2027-01-05.zip");
  });
});
