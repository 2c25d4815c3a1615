// Every song file format the import reads, one entry each: the endings its
// files come under, how its content is recognised, the endings that name it
// when the content says nothing, and its reader.
import type { SqlJsStatic } from "sql.js";
import { isChordPro, readChordPro } from "./formats/chordPro";
import { isSqlite, readEasyWorship } from "./formats/easyWorship";
import { isOpenLyrics, readOpenLyrics } from "./formats/openLyrics";
import { isOpenSong, readOpenSong } from "./formats/openSong";
import { isOwnJson, readOwnJson } from "./formats/ownJson";
import { readPlainText } from "./formats/plainText";
import { isProPresenter, readProPresenter } from "./formats/proPresenter";
import { isSongBeamer, readSongBeamer } from "./formats/songBeamer";
import { isSongSelectText, isUsr, readSongSelectText, readUsr } from "./formats/songSelect";
import { isVideoPsalm, readVideoPsalm } from "./formats/videoPsalm";
import type { NeutralSong } from "./song";

/** One file as a reader gets it. */
export interface SongFileReading {
  /** The file's name, folders left out. */
  name: string;
  bytes: Uint8Array;
  /** The bytes as text (see decodeText); binary formats leave it. */
  text: string;
  /** The bytes of a file of that name in the same folder, if chosen too. */
  companion: (name: string) => Uint8Array | undefined;
  /** sql.js, started once for the whole import. */
  loadSql: () => Promise<SqlJsStatic>;
}

export interface SongFormatFacts {
  /** The endings its files come under, in the file chooser as inside archives. */
  endings: readonly string[];
  /** Whether a file is of this format by its content: its name, its first characters (no byte-order mark), its bytes. */
  detect: (name: string, head: string, bytes: Uint8Array) => boolean;
  /** Endings that say the format when no format knows the content. */
  named?: readonly string[];
  /** Files read by another file of this format, never alone. */
  companions?: readonly string[];
  read: (file: SongFileReading) => NeutralSong[] | Promise<NeutralSong[]>;
}

const isNamed = (name: string, lowerName: string) => name.toLowerCase() === lowerName;

// Tried in this order: surer signs first.
const SongFormatTable = {
  corvela: { endings: [".json"], detect: (_, head) => isOwnJson(head), read: ({ text }) => readOwnJson(text) },
  openlyrics: { endings: [".xml"], detect: (_, head) => isOpenLyrics(head), read: ({ text }) => readOpenLyrics(text) },
  propresenter: {
    endings: [".pro4", ".pro5", ".pro6"],
    detect: (_, head) => isProPresenter(head),
    read: ({ text }) => readProPresenter(text),
  },
  opensong: { endings: [".xml", ""], detect: (_, head) => isOpenSong(head), read: ({ text }) => readOpenSong(text) },
  easyworship: {
    endings: [".db"],
    detect: (name, _, bytes) => isNamed(name, "songs.db") && isSqlite(bytes),
    companions: ["songwords.db"],
    read: ({ bytes, companion, loadSql }) => readEasyWorship(bytes, companion("SongWords.db"), loadSql),
  },
  videopsalm: { endings: [".json"], detect: (_, head) => isVideoPsalm(head), read: ({ text }) => readVideoPsalm(text) },
  usr: { endings: [".usr"], detect: (_, head) => isUsr(head), named: [".usr"], read: ({ text }) => readUsr(text) },
  songbeamer: { endings: [".sng"], detect: (_, head) => isSongBeamer(head), named: [".sng"], read: ({ text }) => readSongBeamer(text) },
  chordpro: {
    endings: [".cho", ".chopro", ".chordpro", ".crd", ".pro"],
    detect: (_, head) => isChordPro(head),
    named: [".cho", ".chopro", ".chordpro", ".crd", ".pro"],
    read: ({ text }) => readChordPro(text),
  },
  songselect: { endings: [".txt"], detect: (_, head) => isSongSelectText(head), read: ({ text }) => readSongSelectText(text) },
  text: { endings: [".txt"], detect: () => false, named: [".txt"], read: ({ text, name }) => readPlainText(text, name) },
} as const satisfies Record<string, SongFormatFacts>;

export type SongFormat = keyof typeof SongFormatTable;

export const SongFormats: Readonly<Record<SongFormat, SongFormatFacts>> = SongFormatTable;

const formatIds = Object.keys(SongFormats) as SongFormat[];

const hasEnding = (name: string, endings: readonly string[]) => endings.some((ending) => ending !== "" && name.toLowerCase().endsWith(ending));

/** The endings of song files, in the file chooser as inside archives (OpenSong files have none). */
export const SongFileEndings: readonly string[] = [...new Set(formatIds.flatMap((id) => SongFormats[id].endings).filter((ending) => ending !== ""))];

/** Whether a file inside an archive may be a song: a known ending, or none at all. */
export function mayBeSongFile(name: string): boolean {
  const base = name.slice(name.lastIndexOf("/") + 1);
  return !base.includes(".") || hasEnding(base, SongFileEndings);
}

/** Whether another format's file reads this one (SongWords.db beside Songs.db). */
export function companionFormat(name: string): SongFormat | undefined {
  return formatIds.find((id) => SongFormats[id].companions?.some((companion) => isNamed(name, companion)));
}

// Long enough for every format's signs, short enough to test cheaply on a big file.
const HEAD_LENGTH = 4000;

/** The format of a file: its content first, then its name. */
export function songFormatOf(name: string, text: string, bytes: Uint8Array): SongFormat | undefined {
  const head = text.slice(0, HEAD_LENGTH);
  return formatIds.find((id) => SongFormats[id].detect(name, head, bytes)) ?? formatIds.find((id) => hasEnding(name, SongFormats[id].named ?? []));
}
