// The library backup file: one zip with a manifest and the records of every
// table of the local store. Reading checks the whole file before handing any
// of it out, so that a restore writes all of it or nothing.
import { strFromU8, strToU8, unzip, zip, type Unzipped } from "fflate";
import { isRecord } from "../../shared/isRecord";
import { ItemKinds, SongSections, type BibleVersion, type Item, type MediaAsset, type Playlist, type Slide } from "../model";

/** Marks a backup file in its manifest. */
export const BackupFormatName = "corvela-backup";
/** The file layout written here; a reader takes this one and older ones. */
export const BackupFormatVersion = 1;

export interface SettingRecord {
  key: string;
  value: unknown;
}

/** Everything a backup holds: the content of the local store's tables. */
export interface LibrarySnapshot {
  items: Item[];
  playlists: Playlist[];
  bibles: BibleVersion[];
  settings: SettingRecord[];
  media: MediaAsset[];
}

export interface BackupCounts {
  items: number;
  songs: number;
  playlists: number;
  bibles: number;
  settings: number;
  media: number;
}

export interface BackupManifest {
  format: typeof BackupFormatName;
  formatVersion: number;
  appVersion: string;
  createdAt: number;
  counts: BackupCounts;
}

export type BackupReading = { ok: true; manifest: BackupManifest; snapshot: LibrarySnapshot } | { ok: false; message: string };

export const BackupMessages = {
  notBackup: "Ce fichier n'est pas une sauvegarde Corvela.",
  newer: (formatVersion: number, appVersion: string) =>
    `Cette sauvegarde vient d'une version plus récente de Corvela (${appVersion || "inconnue"}, format ${formatVersion}) : mettez Corvela à jour pour la restaurer. Rien n'a été modifié.`,
  unknownFormat: "Cette sauvegarde est d'un format inconnu : rien n'a été modifié.",
  damaged: (what: string) => `Sauvegarde abîmée (${what}) : rien n'a été modifié.`,
} as const;

const Files = { manifest: "manifest.json", items: "items.json", playlists: "playlists.json", settings: "settings.json", media: "media.json" } as const;
// One file per Bible version: a version is megabytes, the rest of the library is small.
const BiblePrefix = "bibles/";

export function countsOf(snapshot: LibrarySnapshot): BackupCounts {
  return {
    items: snapshot.items.length,
    songs: snapshot.items.filter((item) => item.kind === "song").length,
    playlists: snapshot.playlists.length,
    bibles: snapshot.bibles.length,
    settings: snapshot.settings.length,
    media: snapshot.media.length,
  };
}

function zipped(files: Record<string, Uint8Array>): Promise<Uint8Array> {
  return new Promise((resolve, reject) => zip(files, { level: 6 }, (error, data) => (error ? reject(error) : resolve(data))));
}

function unzipped(bytes: Uint8Array): Promise<Unzipped> {
  return new Promise((resolve, reject) => unzip(bytes, (error, data) => (error ? reject(error) : resolve(data))));
}

const json = (value: unknown) => strToU8(JSON.stringify(value));

// A Bible is written or read in a task of its own: the page draws between them.
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The backup file of a snapshot. */
export async function makeBackup(snapshot: LibrarySnapshot, appVersion: string, createdAt: number): Promise<Uint8Array> {
  const manifest: BackupManifest = { format: BackupFormatName, formatVersion: BackupFormatVersion, appVersion, createdAt, counts: countsOf(snapshot) };
  const files: Record<string, Uint8Array> = {
    [Files.manifest]: json(manifest),
    [Files.items]: json(snapshot.items),
    [Files.playlists]: json(snapshot.playlists),
    [Files.settings]: json(snapshot.settings),
    [Files.media]: json(snapshot.media),
  };
  for (const [index, version] of snapshot.bibles.entries()) {
    await nextTask();
    // The position keeps two codes that differ only by case apart on any disk.
    files[`${BiblePrefix}${index}.json`] = json(version);
  }
  return zipped(files);
}

/** The local day of a moment, as YYYY-MM-DD: what saved files are named by. */
export function localDay(at: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

/** The name a downloaded backup gets: the day it was made. */
export const backupFileName = (at: Date) => `corvela-sauvegarde-${localDay(at)}.zip`;

const isString = (value: unknown): value is string => typeof value === "string";
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isStringList = (value: unknown): value is string[] => Array.isArray(value) && value.every(isString);
const optional = (value: unknown, check: (v: unknown) => boolean) => value === undefined || check(value);

// The sections a slide may have: a song's, or the one of each other kind.
const Sections: readonly unknown[] = [...SongSections, "scripture", "announcement", "countdown"];

function isSlide(value: unknown): value is Slide {
  if (!isRecord(value) || !isString(value.id) || !isString(value.label)) return false;
  if (!(ItemKinds as readonly unknown[]).includes(value.kind) || !Sections.includes(value.section)) return false;
  if (!isRecord(value.text) || !isStringList(value.text.lines) || !optional(value.text.lang, isString)) return false;
  return optional(value.chords, isStringList) && optional(value.secondary, (s) => isRecord(s) && isStringList(s.lines) && optional(s.lang, isString));
}

function isItem(value: unknown): value is Item {
  if (!isRecord(value) || !isString(value.id) || !isString(value.title) || !isNumber(value.createdAt) || !isNumber(value.updatedAt)) return false;
  if (!(ItemKinds as readonly unknown[]).includes(value.kind)) return false;
  if (!Array.isArray(value.slides) || !value.slides.every(isSlide)) return false;
  if (!optional(value.languages, (pair) => isStringList(pair) && pair.length === 2)) return false;
  return optional(value.song, (song) => isRecord(song) && optional(song.authors, isStringList) && optional(song.verseOrder, isStringList));
}

const isPlaylist = (value: unknown): value is Playlist =>
  isRecord(value) && isString(value.id) && isString(value.name) && isStringList(value.itemIds) && isNumber(value.updatedAt);

const isBible = (value: unknown): value is BibleVersion =>
  isRecord(value) &&
  isString(value.code) &&
  isString(value.name) &&
  isString(value.lang) &&
  isString(value.source) &&
  optional(value.license, isString) &&
  isRecord(value.books) &&
  Object.values(value.books).every((chapters) => Array.isArray(chapters) && chapters.every(isStringList));

const isSetting = (value: unknown): value is SettingRecord => isRecord(value) && isString(value.key) && "value" in value;

const isMedia = (value: unknown): value is MediaAsset =>
  isRecord(value) && isString(value.id) && isString(value.name) && isString(value.url) && (value.type === "image" || value.type === "video") && isNumber(value.createdAt);

class Damaged extends Error {}

function parsed(files: Unzipped, name: string): unknown {
  const bytes = files[name];
  if (!bytes) throw new Damaged(`${name} manque`);
  try {
    return JSON.parse(strFromU8(bytes));
  } catch {
    throw new Damaged(`${name} illisible`);
  }
}

function listOf<T>(files: Unzipped, name: string, check: (value: unknown) => value is T, what: string): T[] {
  const value = parsed(files, name);
  if (!Array.isArray(value)) throw new Damaged(`${name} illisible`);
  const bad = value.findIndex((entry) => !check(entry));
  if (bad >= 0) throw new Damaged(`${what} n° ${bad + 1} invalide`);
  return value;
}

function readManifest(files: Unzipped): BackupManifest | { refused: string } {
  let manifest: unknown;
  try {
    manifest = parsed(files, Files.manifest);
  } catch {
    return { refused: BackupMessages.notBackup };
  }
  if (!isRecord(manifest) || manifest.format !== BackupFormatName) return { refused: BackupMessages.notBackup };
  const { formatVersion } = manifest;
  if (typeof formatVersion !== "number" || !Number.isInteger(formatVersion) || formatVersion < 1) return { refused: BackupMessages.unknownFormat };
  const appVersion = isString(manifest.appVersion) ? manifest.appVersion : "";
  if (formatVersion > BackupFormatVersion) return { refused: BackupMessages.newer(formatVersion, appVersion) };
  return { format: BackupFormatName, formatVersion, appVersion, createdAt: isNumber(manifest.createdAt) ? manifest.createdAt : 0, counts: emptyCounts() };
}

const emptyCounts = (): BackupCounts => ({ items: 0, songs: 0, playlists: 0, bibles: 0, settings: 0, media: 0 });

/** Reads and checks a whole backup file; nothing of a refused file is handed out. */
export async function readBackup(bytes: Uint8Array): Promise<BackupReading> {
  let files: Unzipped;
  try {
    files = await unzipped(bytes);
  } catch {
    return { ok: false, message: BackupMessages.notBackup };
  }
  const manifest = readManifest(files);
  if ("refused" in manifest) return { ok: false, message: manifest.refused };
  try {
    const bibleNames = Object.keys(files)
      .filter((name) => name.startsWith(BiblePrefix) && name.endsWith(".json"))
      .sort((a, b) => a.localeCompare(b, "en", { numeric: true }));
    const bibles: BibleVersion[] = [];
    for (const name of bibleNames) {
      await nextTask();
      const version = parsed(files, name);
      if (!isBible(version)) throw new Damaged(`Bible ${name.slice(BiblePrefix.length)} invalide`);
      bibles.push(version);
    }
    const snapshot: LibrarySnapshot = {
      items: listOf(files, Files.items, isItem, "élément"),
      playlists: listOf(files, Files.playlists, isPlaylist, "liste"),
      bibles,
      settings: listOf(files, Files.settings, isSetting, "réglage"),
      media: listOf(files, Files.media, isMedia, "média"),
    };
    return { ok: true, manifest: { ...manifest, counts: countsOf(snapshot) }, snapshot };
  } catch (error) {
    if (error instanceof Damaged) return { ok: false, message: BackupMessages.damaged(error.message) };
    throw error;
  }
}

/** What a library holds, said before and after a restore; a kind it has none of is left out. */
export function describeCounts(counts: BackupCounts): string {
  const plural = (n: number, one: string, many: string) => `${n} ${n > 1 ? many : one}`;
  const parts = [plural(counts.items, "élément", "éléments") + (counts.songs > 0 ? ` (dont ${plural(counts.songs, "chant", "chants")})` : "")];
  if (counts.bibles > 0) parts.push(plural(counts.bibles, "Bible", "Bibles"));
  if (counts.media > 0) parts.push(plural(counts.media, "média", "médias"));
  if (counts.settings > 0) parts.push(plural(counts.settings, "réglage", "réglages"));
  if (counts.playlists > 0) parts.push(plural(counts.playlists, "liste", "listes"));
  return parts.join(", ");
}
