// The demonstration service written into an empty library at the first start:
// a countdown, an announcement, a song, two passages in two versions, the
// playlist holding them, and the two demonstration Bible versions.
import { database } from "./db";
import { demoBibles } from "./bible/demoBibles";
import { songFromText } from "./lyrics";
import { MainPlaylistId, newId, type DualLayout, type Item, type Playlist } from "./model";
import { lookupScripture } from "./bible/scripture";

export const DEMO_PLAYLIST_NAME = "Culte du dimanche";

/** Lyrics of our own, in the paste format: header-only blocks repeat the earlier section. */
export const DEMO_SONG_TEXT = `Tu es la lumière

Couplet 1
Dans le silence du matin,
Ta voix se lève sur le chemin,
Tu viens éclairer chaque pas,
Et mon cœur s'éveille à ta joie.

Pré-refrain
Je lève les yeux vers toi,
Ton amour ne faiblit pas.

Refrain
Tu es la lumière au cœur de la nuit,
La flamme qui ne s'éteint jamais,
Tu es la lumière au cœur de la nuit,
Et ta paix demeure en moi.

Couplet 2
Quand le doute couvre l'horizon,
Tu restes fidèle et proche, Seigneur,
Ta parole est un feu qui répond,
Elle guide et relève mon cœur.

Pré-refrain

Refrain

Pont
Brille, brille en nous,
Que tout s'illumine,
Brille, brille en nous,
Ta gloire nous anime.

Refrain`;

/** A scripture item against the demonstration versions, for the seeded service. */
export function scriptureItem(text: string, secondCode?: string, layout: DualLayout = "split"): Item {
  const lookup = lookupScripture(text, demoBibles, "LSG", { secondaryCode: secondCode, layout });
  if (lookup.error !== undefined) throw new Error(lookup.error);
  const now = Date.now();
  return { id: newId(), kind: "scripture", title: lookup.title, slides: lookup.slides, createdAt: now, updatedAt: now };
}

/** The five demonstration items in service order. */
export function makeDemoItems(now = Date.now()): Item[] {
  const countdown: Item = {
    id: newId(),
    kind: "countdown",
    title: "Le culte commence dans 5 min",
    slides: [
      {
        id: newId(),
        kind: "countdown",
        section: "countdown",
        label: "5:00",
        title: "Le culte commence dans",
        countdownSec: 300,
        text: { lines: [] },
        background: { type: "preset", id: "midnight" },
      },
    ],
    createdAt: now,
    updatedAt: now,
  };
  const dawn = { type: "preset", id: "dawn" } as const;
  const welcome: Item = {
    id: newId(),
    kind: "announcement",
    title: "Bienvenue",
    slides: [
      {
        id: newId(),
        kind: "announcement",
        section: "announcement",
        label: "Bienvenue",
        title: "Bienvenue à la maison",
        text: { lines: ["Culte de célébration", "Dimanche · 10 h 00"] },
        background: { ...dawn },
      },
      {
        id: newId(),
        kind: "announcement",
        section: "announcement",
        label: "Cette semaine",
        title: "Cette semaine",
        text: { lines: ["Mercredi 19 h — Étude biblique", "Samedi 15 h — Répétition louange"] },
        background: { ...dawn },
      },
    ],
    createdAt: now,
    updatedAt: now,
  };
  return [
    countdown,
    welcome,
    songFromText(DEMO_SONG_TEXT),
    scriptureItem("Jn 3:16-18", "KJV", "split"),
    scriptureItem("Ps 23:1-4", "KJV", "stacked"),
  ];
}

/**
 * Fills an empty library with the demonstration service. The emptiness test and
 * every write share one transaction, so two control rooms opening a new store at
 * the same moment seed it once. An installed version of a demo code is kept.
 */
export async function seedLibrary(): Promise<void> {
  const now = Date.now();
  const items = makeDemoItems(now);
  const playlist: Playlist = { id: MainPlaylistId, name: DEMO_PLAYLIST_NAME, itemIds: items.map((item) => item.id), updatedAt: now };
  const db = await database();
  const tx = db.transaction(["items", "playlists", "bibles"], "readwrite");
  const writes = (async () => {
    if ((await tx.objectStore("items").count()) > 0) return;
    const itemStore = tx.objectStore("items");
    for (const item of items) await itemStore.put(item);
    await tx.objectStore("playlists").put(playlist);
    const bibleStore = tx.objectStore("bibles");
    for (const version of demoBibles) {
      if (!(await bibleStore.get(version.code))) await bibleStore.put(version);
    }
  })().catch((error: unknown) => {
    // All or nothing: a failed write leaves the store as it was.
    try {
      tx.abort();
    } catch {
      // already finished
    }
    throw error;
  });
  await Promise.all([writes, tx.done]);
}
