// The palette's filter: a fuzzy in-order match of the query's letters in an
// entry's search text, scored so that letters at word starts and in unbroken
// runs rank first, then the groups ordered by their best entry.

/** A search text folded once, so that each keystroke only compares. */
export interface PreparedText {
  readonly folded: string;
  /** 1 where a word starts. */
  readonly starts: Uint8Array;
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

const Combining = /[\u0300-\u036f]/gu;
const WordChar = /[\p{L}\p{N}]/u;

/** Lower case without accents: "Église" and "eglise" meet. */
export function foldSearch(text: string): string {
  return text.normalize("NFD").replace(Combining, "").toLowerCase();
}

export function prepareSearch(text: string): PreparedText {
  const folded = foldSearch(text);
  const starts = new Uint8Array(folded.length);
  for (let at = 0; at < folded.length; at++) {
    starts[at] = WordChar.test(folded[at]) && (at === 0 || !WordChar.test(folded[at - 1])) ? 1 : 0;
  }
  return { folded, starts };
}

/** The query as it is matched: folded, blanks dropped. */
export function prepareQuery(query: string): string {
  return foldSearch(query).replace(/\s+/gu, "");
}

let rowA = new Float64Array(0);
let rowB = new Float64Array(0);

/**
 * The best score of the query's characters found in order in the text, or null
 * when they are not all there. Each matched character is worth 1, more at a
 * word start, more again right after the previous one; a gap costs a little.
 */
export function fuzzyScore(text: PreparedText, query: string): number | null {
  const { folded, starts } = text;
  const n = folded.length;
  const m = query.length;
  if (m === 0) return 0;
  // Most entries fail: a greedy pass rejects them before the full alignment.
  for (let at = 0, q = 0; ; at++) {
    if (q === m) break;
    if (at === n) return null;
    if (folded.charCodeAt(at) === query.charCodeAt(q)) q++;
  }
  if (rowA.length < n) {
    rowA = new Float64Array(n * 2);
    rowB = new Float64Array(n * 2);
  }
  // best[i]: the best score with the current query character matched at i.
  let previous = rowA;
  let current = rowB;
  const first = query.charCodeAt(0);
  for (let at = 0; at < n; at++) {
    previous[at] = folded.charCodeAt(at) === first ? 1 + starts[at] * WordStartBonus - at * LeadPenalty : -Infinity;
  }
  for (let q = 1; q < m; q++) {
    const wanted = query.charCodeAt(q);
    // The best of previous[0 .. at-2]: a match with a gap before this one.
    let bestBefore = -Infinity;
    current[0] = -Infinity;
    for (let at = 1; at < n; at++) {
      if (at >= 2 && previous[at - 2] > bestBefore) bestBefore = previous[at - 2];
      if (folded.charCodeAt(at) !== wanted) {
        current[at] = -Infinity;
        continue;
      }
      const run = previous[at - 1] + RunBonus;
      const jump = bestBefore - GapPenalty;
      current[at] = 1 + starts[at] * WordStartBonus + (run > jump ? run : jump);
    }
    const swap = previous;
    previous = current;
    current = swap;
  }
  let best = -Infinity;
  for (let at = 0; at < n; at++) if (previous[at] > best) best = previous[at];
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
