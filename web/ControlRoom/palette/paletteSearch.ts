// The palette's filter: a fuzzy in-order match of the query's letters in an
// entry's search text, scored so that letters at word starts and in unbroken
// runs rank first, then the groups ordered by their best entry.
import { foldAccents } from "../../shared/foldAccents";

/** A search text folded once, so that each keystroke only compares. */
export interface PreparedText {
  readonly folded: string;
  /** 1 where a word starts. */
  readonly starts: Uint8Array;
  /** Where each character occurs, in order: a query letter only looks at its own places. */
  readonly places: ReadonlyMap<number, Int32Array>;
}

export interface SearchEntry {
  readonly search: PreparedText;
}

export interface SearchGroup<Entry extends SearchEntry> {
  readonly id: string;
  readonly heading: string;
  readonly entries: readonly Entry[];
  /** Shown whole, unscored and first whenever it is offered. */
  readonly pinned?: boolean;
}

const WordStartBonus = 8;
const RunBonus = 6;
// A gap costs enough that one unbroken run beats the same letters split over two words.
const GapPenalty = 3;
// Ties go to the earlier match: a title comes before the lyrics in an item's search text.
const LeadPenalty = 0.002;

const WordChar = /[\p{L}\p{N}]/u;

// Per character code while a text is indexed; left at zero between texts.
const codeCounts = new Int32Array(0x10000);

export function prepareSearch(text: string): PreparedText {
  const folded = foldAccents(text);
  const n = folded.length;
  const starts = new Uint8Array(n);
  const codes: number[] = [];
  let wordBefore = false;
  for (let at = 0; at < n; at++) {
    const word = WordChar.test(folded[at]);
    starts[at] = word && !wordBefore ? 1 : 0;
    wordBefore = word;
    const code = folded.charCodeAt(at);
    if (codeCounts[code]++ === 0) codes.push(code);
  }
  // One buffer, one slice per character, filled in text order.
  const all = new Int32Array(n);
  const places = new Map<number, Int32Array>();
  let offset = 0;
  for (const code of codes) {
    places.set(code, all.subarray(offset, offset + codeCounts[code]));
    offset += codeCounts[code];
    codeCounts[code] = offset - codeCounts[code];
  }
  for (let at = 0; at < n; at++) all[codeCounts[folded.charCodeAt(at)]++] = at;
  for (const code of codes) codeCounts[code] = 0;
  return { folded, starts, places };
}

/** The query as it is matched: folded, blanks dropped. */
export function prepareQuery(query: string): string {
  return foldAccents(query).replace(/\s+/gu, "");
}

/** The first index of a sorted list whose value is above the given one. */
function firstAbove(list: Int32Array, value: number): number {
  let low = 0;
  let high = list.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (list[middle] > value) high = middle;
    else low = middle + 1;
  }
  return low;
}

// Scratch space, grown to the longest text scored so far.
let lists: Int32Array[] = [];
let lows = new Int32Array(0);
let highs = new Int32Array(0);
let placesA = new Int32Array(0);
let placesB = new Int32Array(0);
let scoresA = new Float64Array(0);
let scoresB = new Float64Array(0);

/**
 * The best score of the query's characters found in order in the text, or null
 * when they are not all there. Each matched character is worth 1, more at a
 * word start, more again right after the previous one; a gap costs a little.
 */
export function fuzzyScore(text: PreparedText, query: string): number | null {
  const { places, starts } = text;
  const m = query.length;
  if (m === 0) return 0;
  if (lows.length < m) {
    lows = new Int32Array(m * 2);
    highs = new Int32Array(m * 2);
  }
  // The earliest place of each query character after the previous one's: most entries fail here.
  let after = -1;
  for (let q = 0; q < m; q++) {
    const list = places.get(query.charCodeAt(q));
    if (!list) return null;
    const k = firstAbove(list, after);
    if (k === list.length) return null;
    lists[q] = list;
    lows[q] = k;
    after = list[k];
  }
  // The latest place of each, from the end. A character placed outside its
  // earliest..latest range cannot be part of a full match, so the alignment
  // below only visits the places in range.
  let before = text.folded.length;
  for (let q = m - 1; q >= 0; q--) {
    const k = firstAbove(lists[q], before - 1) - 1;
    highs[q] = k;
    before = lists[q][k];
  }
  if (placesA.length < text.folded.length) {
    const size = text.folded.length * 2;
    placesA = new Int32Array(size);
    placesB = new Int32Array(size);
    scoresA = new Float64Array(size);
    scoresB = new Float64Array(size);
  }
  // One row per query character: its places in range, and the best score with it matched there.
  let previousAt = placesA;
  let previous = scoresA;
  let currentAt = placesB;
  let current = scoresB;
  let count = 0;
  for (let k = lows[0]; k <= highs[0]; k++) {
    const at = lists[0][k];
    previousAt[count] = at;
    previous[count++] = 1 + starts[at] * WordStartBonus - at * LeadPenalty;
  }
  for (let q = 1; q < m; q++) {
    const list = lists[q];
    // The best of the previous row two places or more before this one: a match with a gap.
    let bestBefore = -Infinity;
    let j = 0;
    let size = 0;
    for (let k = lows[q]; k <= highs[q]; k++) {
      const at = list[k];
      while (j < count && previousAt[j] <= at - 2) {
        if (previous[j] > bestBefore) bestBefore = previous[j];
        j++;
      }
      const run = j < count && previousAt[j] === at - 1 ? previous[j] + RunBonus : -Infinity;
      const jump = bestBefore - GapPenalty;
      const best = run > jump ? run : jump;
      if (best === -Infinity) continue;
      currentAt[size] = at;
      current[size++] = 1 + starts[at] * WordStartBonus + best;
    }
    [previousAt, currentAt] = [currentAt, previousAt];
    [previous, current] = [current, previous];
    count = size;
  }
  let best = -Infinity;
  for (let k = 0; k < count; k++) if (previous[k] > best) best = previous[k];
  return best === -Infinity ? null : best;
}

/**
 * The groups and entries the query shows. An empty query shows everything in
 * the given order; otherwise entries that do not match are dropped, the rest
 * ordered best first within their group, and the groups by their best entry,
 * a pinned group first and whole.
 */
export function filterGroups<Entry extends SearchEntry>(groups: readonly SearchGroup<Entry>[], query: string): SearchGroup<Entry>[] {
  const wanted = prepareQuery(query);
  if (wanted === "") return groups.filter((group) => group.entries.length > 0);
  const scored: { group: SearchGroup<Entry>; best: number; at: number }[] = [];
  groups.forEach((group, at) => {
    if (group.pinned) {
      if (group.entries.length > 0) scored.push({ group, best: Infinity, at });
      return;
    }
    const matches: { entry: Entry; score: number; at: number }[] = [];
    group.entries.forEach((entry, position) => {
      const score = fuzzyScore(entry.search, wanted);
      if (score !== null) matches.push({ entry, score, at: position });
    });
    if (matches.length === 0) return;
    matches.sort((a, b) => b.score - a.score || a.at - b.at);
    scored.push({ group: { ...group, entries: matches.map((match) => match.entry) }, best: matches[0].score, at });
  });
  scored.sort((a, b) => b.best - a.best || a.at - b.at);
  return scored.map(({ group }) => group);
}
