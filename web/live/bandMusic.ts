// How the band's reading of a song is written for people: the control room's
// item view, the remote's stage tab and the musicians' stage screen.
import { stageKeys, type Notation } from "../content/chords/transpose";
import type { LiveMusic } from "./state";

/** "+2", "−3", "0": a transposition as a stepper shows it. */
export function semitonesText(semitones: number): string {
  if (semitones > 0) return `+${semitones}`;
  if (semitones < 0) return `−${-semitones}`;
  return "0";
}

/** "Tonalité : A", "Tonalité : A · Capo 2 (formes : G)"; empty for a song without key. */
export function bandKeyLine(music: LiveMusic, notation?: Notation): string {
  const keys = music.key ? stageKeys({ semitones: music.transpose, capo: music.capo, key: music.key, notation }, [`[${music.key}]`]) : undefined;
  if (!keys) return music.capo > 0 ? `Capo ${music.capo}` : "";
  // French spacing: a no-break space before the colon.
  const capo = keys.shapes ? ` · Capo ${music.capo} (formes\u00a0: ${keys.shapes})` : "";
  return `Tonalité\u00a0: ${keys.sounding}${capo}`;
}
