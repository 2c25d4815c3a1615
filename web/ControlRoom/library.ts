// The left column's pure parts: the playlist rows, the library search in
// French order, and the two items the creation buttons make.
import { BibleLiveItemId, newId, type Item, type Playlist, type Slide } from "../content/model";
import { ItemKindInfo } from "./itemKinds";
import { songMatches } from "../content/songs/songSearch";

export interface PlaylistRow {
  /** Stable across re-draws; a repeated id gets one key per occurrence. */
  key: string;
  position: number;
  item: Item;
  live: boolean;
  selected: boolean;
}

export interface PlaylistRowContext {
  liveItemId: string | null;
  /** Whether a program slide is on the outputs: after clear no row is live. */
  programShown: boolean;
  selectedId: string | null;
}

/** One row per playlist entry whose item exists, keeping the entry's position for move and remove. */
export function playlistRows(items: Record<string, Item>, playlist: Playlist, context: PlaylistRowContext): PlaylistRow[] {
  const seen = new Map<string, number>();
  return playlist.itemIds.flatMap((id, position) => {
    if (!Object.hasOwn(items, id)) return [];
    const occurrence = seen.get(id) ?? 0;
    seen.set(id, occurrence + 1);
    return [
      {
        key: `${id}#${occurrence}`,
        position,
        item: items[id],
        live: context.programShown && id === context.liveItemId,
        selected: id === context.selectedId,
      },
    ];
  });
}

/** "Chant · 3 diapos", "Annonce · 1 diapo". */
export function playlistRowDetail(item: Item): string {
  const count = item.slides.length;
  return `${ItemKindInfo[item.kind].label} · ${count} diapo${count > 1 ? "s" : ""}`;
}

const frenchOrder = new Intl.Collator("fr");

function matches(item: Item, query: string): boolean {
  if (item.title.toLowerCase().includes(query) || songMatches(item, query)) return true;
  // A bilingual song is found by the words of either language.
  return item.slides.some((slide) => [slide.text, slide.secondary].some((text) => text?.lines.join(" ").toLowerCase().includes(query)));
}

/** The library list: every real item that matches the search (title, words, a song's book and number or author), by title in French order. */
export function searchLibrary(items: Record<string, Item>, search: string): Item[] {
  const query = search.trim().toLowerCase();
  return Object.values(items)
    .filter((item) => item.id !== BibleLiveItemId && (query === "" || matches(item, query)))
    .sort((a, b) => frenchOrder.compare(a.title, b.title));
}

type TemplateSlide = Omit<Slide, "id">;

/** What " Annonce" and " Rebours" create. */
export const ItemTemplates = {
  announcement: {
    title: "Nouvelle annonce",
    slide: { kind: "announcement", section: "announcement", label: "Annonce", title: "Titre de l'annonce", text: { lines: ["Détails de l'annonce"] } },
  },
  countdown: {
    title: "Compte à rebours 5 min",
    slide: { kind: "countdown", section: "countdown", label: "5:00", title: "Le culte commence dans", text: { lines: [] }, countdownSec: 300 },
  },
} as const satisfies Record<string, { title: string; slide: TemplateSlide }>;

export type ItemTemplateKind = keyof typeof ItemTemplates;

export function itemFromTemplate(kind: ItemTemplateKind, now: number, makeId: () => string = newId): Item {
  const { title, slide } = ItemTemplates[kind];
  return {
    id: makeId(),
    kind,
    title,
    // Fresh arrays: the table stays untouched by later edits of the item.
    slides: [{ ...slide, id: makeId(), text: { lines: [...slide.text.lines] } }],
    createdAt: now,
    updatedAt: now,
  };
}
