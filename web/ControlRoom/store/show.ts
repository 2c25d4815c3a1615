// The show: the live state this page alone writes, the library item it shows,
// and the actions that change it. Every change is stamped, published and, when
// it touched the look, saved for the next start.
import { BibleLiveItemId, type Background, type Item } from "../../content/model";
import { lookupScripture } from "../../content/bible/scripture";
import type { ShowControls } from "../../live/actions";
import { StateLimitBytes } from "../../live/protocol";
import {
  CapoRange,
  ChordNotations,
  defaultLiveState,
  itemMusic,
  LiveLimits,
  LiveLookFields,
  summarizeItem,
  timerStep,
  TransitionIds,
  TransposeRange,
  type ChordNotation,
  type LiveLook,
  type LiveState,
  type TransitionId,
} from "../../live/state";
import { isRecord } from "../../shared/isRecord";
import { parsedSongLanguages, type SongLanguageChoice, type SongLanguageTarget } from "../../live/songLanguages";
import { SettingKeys } from "../settings";
import type { LiveSteps, StoreBase, StoreContext } from "./context";
import { cutText, stateBytes, tooLargeBeforeSending } from "./limits";
import type { ControlState } from "./index";
import { playlistItems } from "./playlist";

export interface ShowState {
  live: LiveState;
  /** The library item on air, when this library holds the one the live state shows. */
  liveItemId: string | null;
}

/** The commands' controls (notices excepted, they are a slice of their own) and the look's settings. */
export interface ShowActions extends Omit<ShowControls, "notify"> {
  goLive(itemId: string, index: number): void;
  setTransition(id: TransitionId): void;
  setBackground(background: Background): void;
  setBrand(name: string, tagline: string): void;
  /** Undefined writes each chord as its song does. */
  setChordNotation(notation: ChordNotation | undefined): void;
  /** What one screen shows of a bilingual song. */
  setSongLanguage(target: SongLanguageTarget, choice: SongLanguageChoice): void;
  /** The band's reading of an item's chords, saved with it; the stage screens follow when it is on air. */
  setMusic(itemId: string, change: { transpose?: number; capo?: number }): Promise<void>;
}

export const initialShow = (now: number): ShowState => ({ live: defaultLiveState(now), liveItemId: null });

/** The library item a live state shows, when this library holds it with the same slides; else null. */
export function libraryItemShowing(items: Record<string, Item>, live: LiveState): string | null {
  const summary = live.item;
  if (!isRecord(summary) || typeof summary.id !== "string" || !Object.hasOwn(items, summary.id) || !Array.isArray(summary.slides)) return null;
  const { slides } = items[summary.id];
  const same = slides.length === summary.slides.length && slides.every((slide, at) => isRecord(summary.slides[at]) && summary.slides[at].id === slide.id);
  return same ? summary.id : null;
}

function lookOf(state: LiveState): LiveLook {
  return Object.fromEntries(LiveLookFields.map((field) => [field, state[field]])) as LiveLook;
}

/** Whether a change touched the look; an action that leaves a field alone keeps the same value, so identity is enough. */
function lookChanged(before: LiveState, after: LiveState): boolean {
  return LiveLookFields.some((field) => before[field] !== after[field]);
}

function isBackground(value: unknown): value is Background {
  if (!isRecord(value)) return false;
  switch (value.type) {
    case "preset":
      return typeof value.id === "string";
    case "color":
      return typeof value.color === "string";
    case "image":
    case "video":
      return typeof value.url === "string" && (value.dim === undefined || typeof value.dim === "number");
    default:
      return false;
  }
}

/** The usable fields of a stored look; a field that does not parse counts as absent. */
export function storedLook(value: unknown): Partial<LiveLook> {
  if (!isRecord(value)) return {};
  const look: Partial<LiveLook> = {};
  if (isBackground(value.background)) look.background = value.background;
  if ((TransitionIds as readonly unknown[]).includes(value.transition)) look.transition = value.transition as TransitionId;
  if (typeof value.dualLook === "boolean") look.dualLook = value.dualLook;
  if ((ChordNotations as readonly unknown[]).includes(value.chordNotation)) look.chordNotation = value.chordNotation as ChordNotation;
  const languages = parsedSongLanguages(value.songLanguages);
  if (languages) look.songLanguages = languages;
  const brand = value.brand;
  if (isRecord(brand) && typeof brand.name === "string" && typeof brand.tagline === "string") {
    look.brand = { name: cutText(brand.name, LiveLimits.brandName), tagline: cutText(brand.tagline, LiveLimits.brandTagline) };
  }
  return look;
}

/** The item after this one in the service: the next entry of the playlist, from its first occurrence. */
function followingItem(get: StoreBase["get"], itemId: string): Item | undefined {
  const { items, playlist } = get();
  const entries = playlistItems(items, playlist);
  const position = entries.findIndex((entry) => entry.id === itemId);
  return position >= 0 ? entries[position + 1] : undefined;
}

const clampTo = (range: { min: number; max: number }, value: number) => Math.min(range.max, Math.max(range.min, Math.round(value)));

export function liveSteps({ set, get, now, localStore, publish }: StoreBase): LiveSteps {
  /**
   * A state the server would refuse is neither shown here nor sent: the operator is told,
   * and what is on air stays what the screens show.
   */
  function publishLive(patch: Partial<LiveState>, alongside: Partial<ControlState> = {}): boolean {
    const before = get().live;
    const live: LiveState = { ...before, ...patch, updatedAt: now() };
    const size = stateBytes(live);
    if (size > StateLimitBytes) {
      get().notify(tooLargeBeforeSending(size), "warn");
      return false;
    }
    set({ ...alongside, live });
    publish(live);
    if (lookChanged(before, live)) localStore.putSetting(SettingKeys.liveLook, lookOf(live)).catch(() => {});
    return true;
  }

  function sendLive(itemId: string, index: number, alongside: Partial<ControlState> = {}): boolean {
    const { items } = get();
    const item = Object.hasOwn(items, itemId) ? items[itemId] : undefined;
    if (!item || !Number.isInteger(index) || index < 0 || index >= item.slides.length) return false;
    const { background: ownBackground, ...slide } = item.slides[index];
    const background = ownBackground ?? item.background;
    return publishLive(
      {
        program: background ? { ...slide, background } : slide,
        next: item.slides[index + 1] ?? null,
        programAt: now(),
        blackout: false,
        logo: false,
        item: summarizeItem(item, followingItem(get, item.id)),
        index,
      },
      { ...alongside, liveItemId: itemId },
    );
  }

  function adoptLive(live: LiveState): void {
    set({ live, liveItemId: libraryItemShowing(get().items, live) });
  }

  return { publishLive, sendLive, adoptLive };
}

export function showActions({ get, set, now, localStore, publishLive, sendLive }: StoreContext): ShowActions {
  async function setMusic(itemId: string, change: { transpose?: number; capo?: number }) {
    const { items } = get();
    const item = Object.hasOwn(items, itemId) ? items[itemId] : undefined;
    if (!item || !itemMusic(item)) return;
    const song = { ...item.song };
    if (change.transpose !== undefined) song.transpose = clampTo(TransposeRange, change.transpose);
    if (change.capo !== undefined) song.capo = clampTo(CapoRange, change.capo);
    if (song.transpose === item.song?.transpose && song.capo === item.song?.capo) return;
    const saved: Item = { ...item, song, updatedAt: now() };
    set({ items: { ...get().items, [saved.id]: saved } });
    // The slide on air stays as it is: only what the band reads changes.
    if (get().liveItemId === saved.id && get().live.item) publishLive({ item: summarizeItem(saved, followingItem(get, saved.id)) });
    try {
      await localStore.putItem(saved);
    } catch {
      get().notify("Transposition non enregistrée : la bibliothèque locale refuse l'écriture.", "warn");
    }
  }

  function setLiveMusic(change: { transpose?: number; capo?: number }) {
    const { liveItemId } = get();
    if (liveItemId !== null) void setMusic(liveItemId, change);
  }

  return {
    setMusic,
    transpose: (semitones) => setLiveMusic({ transpose: semitones }),
    setCapo: (fret) => setLiveMusic({ capo: fret }),
    setChordNotation(notation) {
      publishLive({ chordNotation: notation });
    },
    setSongLanguage(target, choice) {
      publishLive({ songLanguages: { ...get().live.songLanguages, [target]: choice } });
    },

    goLive(itemId, index) {
      sendLive(itemId, index);
    },

    goto(index) {
      const { liveItemId } = get();
      if (liveItemId !== null) sendLive(liveItemId, index);
    },

    gotoItem(index) {
      const { items, playlist } = get();
      const entry = playlistItems(items, playlist)[index];
      if (entry && entry.slides.length > 0) sendLive(entry.id, 0, { selectedId: entry.id });
    },

    next() {
      const { items, liveItemId, live, playlist } = get();
      const liveItem = liveItemId !== null && Object.hasOwn(items, liveItemId) ? items[liveItemId] : undefined;
      const entries = playlistItems(items, playlist);
      if (!liveItem) {
        if (entries.length > 0) sendLive(entries[0].id, 0);
        return;
      }
      if (live.index + 1 < liveItem.slides.length) {
        sendLive(liveItem.id, live.index + 1);
        return;
      }
      // Only from the first occurrence, and an empty entry stops here rather than being skipped.
      const position = entries.findIndex((entry) => entry.id === liveItem.id);
      const following = position >= 0 ? entries[position + 1] : undefined;
      if (following && following.slides.length > 0) sendLive(following.id, 0, { selectedId: following.id });
    },

    prev() {
      const { liveItemId, live } = get();
      if (liveItemId !== null && live.index > 0) sendLive(liveItemId, live.index - 1);
    },

    clear() {
      publishLive({ program: null, next: null, blackout: false, logo: false, index: -1 });
    },

    toggleBlackout(on) {
      publishLive({ blackout: on ?? !get().live.blackout });
    },

    toggleLogo(on) {
      publishLive({ logo: on ?? !get().live.logo });
    },

    toggleDualLook(on) {
      publishLive({ dualLook: on ?? !get().live.dualLook });
    },

    setTransition(id) {
      publishLive({ transition: id });
    },

    setBackground(background) {
      publishLive({ background });
    },

    setBrand(name, tagline) {
      publishLive({ brand: { name: cutText(name, LiveLimits.brandName), tagline: cutText(tagline, LiveLimits.brandTagline) } });
    },

    setStageMessage(text) {
      const { stage } = get().live;
      publishLive({ stage: { timer: stage.timer, message: cutText(text, LiveLimits.stageMessage) } });
    },

    timer(action) {
      const { stage } = get().live;
      publishLive({ stage: { message: stage.message, timer: timerStep(stage.timer, action, now()) } });
    },

    showScripture(reference, version) {
      const { bibles, biblePrefs } = get();
      const lookup = lookupScripture(reference, bibles, version ?? biblePrefs.primary, {
        // An explicit version always gives single-version slides.
        secondaryCode: version === undefined ? biblePrefs.secondary : null,
        layout: biblePrefs.layout,
      });
      if (lookup.error !== undefined) {
        get().notify(lookup.error, "warn");
        return false;
      }
      const at = now();
      const { items, liveItemId } = get();
      const onAir = liveItemId === BibleLiveItemId && Object.hasOwn(items, BibleLiveItemId) ? items[BibleLiveItemId] : null;
      get().previewItem({ id: BibleLiveItemId, kind: "scripture", title: lookup.title, slides: lookup.slides, createdAt: at, updatedAt: at });
      // Too big to send: the passage on air keeps its slides, so the previews still match it.
      if (!sendLive(BibleLiveItemId, 0) && onAir) get().previewItem(onAir);
      if (lookup.missing) get().notify(lookup.missing, "warn");
      return true;
    },
  };
}
