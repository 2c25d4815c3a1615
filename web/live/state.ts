// The live state record: what is on air, as the control room publishes it
// and every screen draws it.
import { songKeyName } from "../content/chords/transpose";
import type { Background, Item, SectionKind, Slide } from "../content/model";
import type { SongLanguages } from "./songLanguages";

export const TransitionIds = ["fade", "slide", "zoom", "cut"] as const;
export type TransitionId = (typeof TransitionIds)[number];

export interface StageTimer {
  running: boolean;
  startedAt: number | null;
  elapsedMs: number;
}

export interface LiveSlideSummary {
  id: string;
  label: string;
  section: SectionKind;
  excerpt: string;
}

/** What a song's chords are read with on stage. */
export interface LiveMusic {
  /** The written key; absent when the song has no chord to tell it. */
  key?: string;
  transpose: number;
  capo: number;
}

export interface LiveItemSummary {
  id: string;
  title: string;
  slides: LiveSlideSummary[];
  /** Songs with chords only. */
  music?: LiveMusic;
  /** The title of the item after this one in the service, when there is one. */
  following?: string;
}

/** "en" writes chords C D E…, "fr" Do Ré Mi…, for the bands that read them so. */
export type ChordNotation = "en" | "fr";
export const ChordNotations: readonly ChordNotation[] = ["en", "fr"];

export interface Brand {
  name: string;
  tagline: string;
}

export interface StageInfo {
  message: string;
  timer: StageTimer;
}

export interface LiveState {
  program: Slide | null;
  next: Slide | null;
  programAt: number;
  blackout: boolean;
  logo: boolean;
  dualLook: boolean;
  transition: TransitionId;
  background: Background;
  item: LiveItemSummary | null;
  index: number;
  stage: StageInfo;
  brand: Brand;
  /** Absent: each chord as the song writes it. */
  chordNotation?: ChordNotation;
  /** Which language of a bilingual song each screen shows; a screen left out shows both. */
  songLanguages?: SongLanguages;
  updatedAt: number;
}

/** The part of the live state that the control room saves and restores. */
export const LiveLookFields = ["background", "transition", "dualLook", "brand", "chordNotation", "songLanguages"] as const;
export type LiveLook = Pick<LiveState, (typeof LiveLookFields)[number]>;

export const LiveLimits = { stageMessage: 280, brandName: 60, brandTagline: 80, excerpt: 90 } as const;

export function zeroTimer(): StageTimer {
  return { running: false, startedAt: null, elapsedMs: 0 };
}

export function defaultLiveState(now: number = Date.now()): LiveState {
  return {
    program: null,
    next: null,
    programAt: 0,
    blackout: false,
    logo: false,
    dualLook: true,
    transition: "fade",
    background: { type: "preset", id: "aurora" },
    item: null,
    index: -1,
    stage: { message: "", timer: zeroTimer() },
    brand: { name: "Corvela", tagline: "Bienvenue" },
    updatedAt: now,
  };
}

/** The stopwatch after an action: "start" runs it, "reset" zeroes it, anything else stops it. */
export function timerStep(timer: StageTimer, action: string, now: number = Date.now()): StageTimer {
  if (action === "reset") return zeroTimer();
  if (action === "start") {
    if (timer.running) return timer;
    return { running: true, startedAt: now, elapsedMs: timer.elapsedMs };
  }
  if (!timer.running || timer.startedAt === null) return timer;
  return { running: false, startedAt: null, elapsedMs: timer.elapsedMs + (now - timer.startedAt) };
}

/** Elapsed milliseconds; not clamped, so a reader whose clock is behind sees less. */
export function timerElapsed(timer: StageTimer, now: number = Date.now()): number {
  return timer.elapsedMs + (timer.running && timer.startedAt !== null ? now - timer.startedAt : 0);
}

/** Whole seconds the stopwatch shows at `now`, the fraction dropped. */
export function timerSeconds(timer: StageTimer, now: number = Date.now()): number {
  return Math.floor(timerElapsed(timer, now) / 1000);
}

/** Something is on the projection: a slide, and the room not dark. */
export function isOnAir(state: Pick<LiveState, "program" | "blackout">): boolean {
  return state.program !== null && !state.blackout;
}

/** The short text of a slide that remotes and the stage display list. */
export function slideExcerpt(slide: Slide): string {
  const lines = slide.text.lines.join(" ");
  let text: string;
  if (slide.kind === "countdown") text = slide.title ?? "";
  else if (slide.title) text = `${slide.title} — ${lines}`;
  else text = lines;
  return text.slice(0, LiveLimits.excerpt);
}

export const TransposeRange = { min: -11, max: 11 } as const;
export const CapoRange = { min: 0, max: 11 } as const;

/** The band's reading of an item's chords; undefined when no slide has any. */
export function itemMusic(item: Item): LiveMusic | undefined {
  const chordLines = item.slides.flatMap((slide) => slide.chords ?? []);
  const key = songKeyName(chordLines, item.song?.key);
  if (key === undefined) return undefined;
  return { key, transpose: item.song?.transpose ?? 0, capo: item.song?.capo ?? 0 };
}

export function summarizeItem(item: Item, following?: Item): LiveItemSummary {
  const summary: LiveItemSummary = {
    id: item.id,
    title: item.title,
    slides: item.slides.map((s) => ({ id: s.id, label: s.label, section: s.section, excerpt: slideExcerpt(s) })),
  };
  const music = itemMusic(item);
  if (music) summary.music = music;
  if (following) summary.following = following.title;
  return summary;
}
