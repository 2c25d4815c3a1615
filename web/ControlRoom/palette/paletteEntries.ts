// What the command palette offers: a typed Bible reference, every library item,
// the operator's actions and the background presets, as groups of entries.
import { BookOpen, Cast, ClipboardPaste, Image, MonitorPlay, MonitorSpeaker, Palette, Settings, Smartphone, type LucideIcon } from "lucide-react";
import { BibleLiveItemId, type BibleVersion, type Item } from "../../content/model";
import { formatReference, parseReference, type ScriptureRef } from "../../content/bible/scripture";
import { keyCap, performCommand, PressedActions, type PressedEntry } from "../../live/actions";
import { BackgroundPresets, type BackgroundPresetId } from "../../render/backgroundPresets";
import { SectionColors } from "../../render/sectionColors";
import { ItemKindInfo } from "../itemKinds";
import { openOutputWindow } from "../outputWindows";
import { prepareSearch, type SearchEntry, type SearchGroup } from "./paletteSearch";
import { songBookLabel, songSearchText } from "../../content/songs/songSearch";
import type { ControlStoreHook } from "../store";

export interface PaletteEntry extends SearchEntry {
  /** Unique across the palette: the highlight follows it. */
  readonly id: string;
  readonly label: string;
  /** The part of the label drawn in bold. */
  readonly strong?: string;
  readonly icon: LucideIcon;
  /** The icon's colour; the secondary text colour when absent. */
  readonly color?: string;
  /** Set when the label wears the colour too. */
  readonly tinted?: boolean;
  readonly hint?: string;
  readonly run: (store: ControlStoreHook) => void;
}

export type PaletteGroup = SearchGroup<PaletteEntry>;

// How much of an item's text its entry is searched in.
const ItemTextLimit = 400;

/** The reference a query holds, if it looks like one: two characters or more, one digit at least. */
export function queryReference(query: string, codes: readonly string[]): ScriptureRef | undefined {
  const trimmed = query.trim();
  if (trimmed.length < 2 || !/\d/u.test(trimmed)) return undefined;
  return parseReference(trimmed, codes);
}

function bibleGroup(query: string, bibles: readonly BibleVersion[]): PaletteGroup | null {
  const ref = queryReference(query, bibles.map((version) => version.code));
  if (!ref) return null;
  const shown = formatReference(ref, "fr");
  return {
    id: "bible",
    heading: "Bible",
    pinned: true,
    entries: [
      {
        id: "bible:live",
        search: prepareSearch(`bible ${query}`),
        label: `Afficher ${shown} en direct`,
        strong: shown,
        icon: BookOpen,
        color: SectionColors.scripture,
        tinted: true,
        hint: "Entrée = en direct",
        // As typed and without a version: the preferred versions apply, and a missing passage says so.
        run: (store) => void store.getState().showScripture(query),
      },
      {
        id: "bible:open",
        search: prepareSearch(`bible-open ${query}`),
        label: "Ouvrir dans le module Bible",
        icon: BookOpen,
        run: (store) => store.getState().setTab("bible"),
      },
    ],
  };
}

const itemEntries = new WeakMap<Item, PaletteEntry>();

function itemText(item: Item): string {
  return item.slides
    .map((slide) => slide.text.lines.join(" "))
    .join(" ")
    .slice(0, ItemTextLimit);
}

/** One entry per item; kept per item, so that a palette over a large library folds each text once. */
function itemEntry(item: Item): PaletteEntry {
  const known = itemEntries.get(item);
  if (known) return known;
  const kind = ItemKindInfo[item.kind];
  const entry: PaletteEntry = {
    id: `item:${item.id}`,
    search: prepareSearch(`${item.title} ${songSearchText(item.song)} ${itemText(item)}`),
    label: item.title,
    icon: kind.icon,
    color: kind.color,
    hint: songBookLabel(item.song) || kind.label,
    run: (store) => store.getState().select(item.id),
  };
  itemEntries.set(item, entry);
  return entry;
}

const commandEntry = (action: PressedEntry): PaletteEntry => ({
  id: `action:${action.type}`,
  search: prepareSearch(action.label),
  label: action.label,
  icon: action.icon,
  hint: keyCap(action),
  run: (store) => performCommand(store.getState(), { type: action.type }),
});

const roomEntry = (id: string, icon: LucideIcon, label: string, run: PaletteEntry["run"]): PaletteEntry => ({ id: `action:${id}`, search: prepareSearch(label), label, icon, run });

// The show's actions first, then the room's own.
const ActionEntries: readonly PaletteEntry[] = [
  ...PressedActions.map(commandEntry),
  roomEntry("paste", ClipboardPaste, "Coller un chant ou un texte (Smart Auto-Split)", (store) => store.getState().open("paste")),
  roomEntry("bible", BookOpen, "Ouvrir le module Bible", (store) => store.getState().setTab("bible")),
  roomEntry("media", Image, "Fonds & médias", (store) => store.getState().setTab("media")),
  roomEntry("mobile", Smartphone, "Connecter un mobile (QR Code)", (store) => store.getState().open("connect")),
  roomEntry("outputs", Cast, "Copier les URL pour OBS / vMix", (store) => store.getState().open("outputs")),
  roomEntry("proj", MonitorPlay, "Ouvrir la sortie projection", () => openOutputWindow("main")),
  roomEntry("stage", MonitorSpeaker, "Ouvrir le retour scène", () => openOutputWindow("stage")),
  roomEntry("settings", Settings, "Réglages (Bibles, logo, église)", (store) => store.getState().open("settings")),
];

const BackgroundEntries: readonly PaletteEntry[] = (Object.keys(BackgroundPresets) as BackgroundPresetId[]).map((id) => {
  const preset = BackgroundPresets[id];
  return {
    id: `background:${id}`,
    search: prepareSearch(`fond ${preset.name}`),
    label: `Fond « ${preset.name} »`,
    icon: Palette,
    color: preset.blobs[0],
    run: (store) => store.getState().setBackground({ type: "preset", id }),
  };
});

/** Every group in its fixed order, before the query filters them. */
export function paletteGroups(items: Readonly<Record<string, Item>>, bibles: readonly BibleVersion[], query: string): PaletteGroup[] {
  const bible = bibleGroup(query, bibles);
  const library = Object.values(items)
    .filter((item) => item.id !== BibleLiveItemId)
    .map(itemEntry);
  return [
    ...(bible ? [bible] : []),
    { id: "items", heading: "Chants & éléments", entries: library },
    { id: "actions", heading: "Actions", entries: ActionEntries },
    { id: "backgrounds", heading: "Fonds", entries: BackgroundEntries },
  ];
}
