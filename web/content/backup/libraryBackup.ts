// Backup and restore of the local store as a whole. The snapshot is read in
// one transaction, so that it is one moment of the library; a restore clears
// and fills every table in one transaction, so that a failure keeps the
// library as it was.
import { version as appVersion } from "../../../package.json";
import { database, writeTables } from "../db";
import { makeDemoItems } from "../demo";
import type { Item } from "../model";
import { countsOf, makeBackup, readBackup, type BackupCounts, type BackupManifest, type LibrarySnapshot } from "./backupFile";

const Tables = ["items", "playlists", "bibles", "settings", "media"] as const;

export async function snapshotLibrary(): Promise<LibrarySnapshot> {
  const tx = (await database()).transaction(Tables);
  const [items, playlists, bibles, settings, media] = await Promise.all([
    tx.objectStore("items").getAll(),
    tx.objectStore("playlists").getAll(),
    tx.objectStore("bibles").getAll(),
    tx.objectStore("settings").getAll(),
    tx.objectStore("media").getAll(),
  ]);
  await tx.done;
  return { items, playlists, bibles, settings, media };
}

/** Replaces every table by the snapshot's records: all of it is written, or nothing changes. */
export function replaceLibrary(snapshot: LibrarySnapshot): Promise<void> {
  return writeTables([...Tables], function* (tx) {
    for (const table of Tables) yield tx.objectStore(table).clear();
    for (const item of snapshot.items) yield tx.objectStore("items").put(item);
    for (const playlist of snapshot.playlists) yield tx.objectStore("playlists").put(playlist);
    for (const version of snapshot.bibles) yield tx.objectStore("bibles").put(version);
    for (const setting of snapshot.settings) yield tx.objectStore("settings").put(setting);
    for (const asset of snapshot.media) yield tx.objectStore("media").put(asset);
  });
}

/** The backup file of the library as it is now. */
export async function backupLibrary(now: number = Date.now()): Promise<Uint8Array> {
  return makeBackup(await snapshotLibrary(), appVersion, now);
}

const demoTitles = makeDemoItems(0)
  .map((item) => item.title)
  .sort()
  .join("\n");

/** A library that is the demonstration service as seeded, never edited: a fresh profile's. */
export function isUntouchedDemo(items: readonly Item[]): boolean {
  return (
    items.every((item) => item.updatedAt === item.createdAt) &&
    items
      .map((item) => item.title)
      .sort()
      .join("\n") === demoTitles
  );
}

/**
 * The day's copy for the server, or null while the library is a fresh
 * profile's demonstration: sent, it would take the place of the day's copy of
 * the real library, the one a wiped profile needs back.
 */
export async function dailyCopy(now: number = Date.now()): Promise<Uint8Array | null> {
  const snapshot = await snapshotLibrary();
  if (snapshot.items.length === 0 || isUntouchedDemo(snapshot.items)) return null;
  return makeBackup(snapshot, appVersion, now);
}

export type RestoreResult = { status: "restored"; counts: BackupCounts } | { status: "refused"; message: string } | { status: "cancelled" };

/** Asked once the file is known good, with what it holds: whether to go on. */
export type ConfirmRestore = (manifest: BackupManifest) => boolean | Promise<boolean>;

/** Restores a backup file in place of the library; a refused or cancelled file writes nothing. */
export async function restoreLibrary(bytes: Uint8Array, confirm: ConfirmRestore = () => true): Promise<RestoreResult> {
  const reading = await readBackup(bytes);
  if (!reading.ok) return { status: "refused", message: reading.message };
  if (!(await confirm(reading.manifest))) return { status: "cancelled" };
  await replaceLibrary(reading.snapshot);
  return { status: "restored", counts: countsOf(reading.snapshot) };
}
