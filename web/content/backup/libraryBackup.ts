// Backup and restore of the local store as a whole. The snapshot is read in
// one transaction, so that it is one moment of the library; a restore clears
// and fills every table in one transaction, so that a failure keeps the
// library as it was.
import { version as appVersion } from "../../../package.json";
import { database } from "../db";
import { countsOf, makeBackup, readBackup, type BackupCounts, type LibrarySnapshot } from "./backupFile";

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
export async function replaceLibrary(snapshot: LibrarySnapshot): Promise<void> {
  const tx = (await database()).transaction(Tables, "readwrite");
  const done = tx.done;
  const requests: Promise<unknown>[] = [];
  try {
    for (const table of Tables) requests.push(tx.objectStore(table).clear());
    for (const item of snapshot.items) requests.push(tx.objectStore("items").put(item));
    for (const playlist of snapshot.playlists) requests.push(tx.objectStore("playlists").put(playlist));
    for (const version of snapshot.bibles) requests.push(tx.objectStore("bibles").put(version));
    for (const setting of snapshot.settings) requests.push(tx.objectStore("settings").put(setting));
    for (const asset of snapshot.media) requests.push(tx.objectStore("media").put(asset));
  } catch (error) {
    // A record that cannot be stored throws at once: the transaction is given up whole.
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

/** The backup file of the library as it is now. */
export async function backupLibrary(now: number = Date.now()): Promise<Uint8Array> {
  return makeBackup(await snapshotLibrary(), appVersion, now);
}

export type RestoreResult = { ok: true; counts: BackupCounts } | { ok: false; message: string };

/** Restores a backup file in place of the library; a file that is refused writes nothing. */
export async function restoreLibrary(bytes: Uint8Array): Promise<RestoreResult> {
  const reading = await readBackup(bytes);
  if (!reading.ok) return reading;
  await replaceLibrary(reading.snapshot);
  return { ok: true, counts: countsOf(reading.snapshot) };
}
