// The palette's list as a model: the entries shown in order, where each one
// sits, which ones are near the scrolled window, and where a key moves the
// highlight. Only the rows near the window are drawn, so a keystroke over a
// large library lays out a screenful of rows, not the whole library; the
// highlight moves over this model, so every entry is reachable all the same.

/** Fixed heights in pixels, matched by the palette's styles. */
export const RowHeight = 40;
export const HeadingHeight = 28;
/** The list's padding above the first group. */
export const ListPadTop = 6;
// Rows drawn beyond each edge of the window: a wheel turn between two renders shows no hole.
const Overscan = 8;

export interface ListGroup<Entry> {
  readonly id: string;
  readonly heading: string;
  readonly entries: readonly Entry[];
}

export interface LaidGroup<Entry> extends ListGroup<Entry> {
  /** Position in the list of the group's first entry. */
  readonly first: number;
  /** Top of the group's heading, from the top of the list's content. */
  readonly top: number;
}

export interface ListLayout<Entry> {
  readonly groups: readonly LaidGroup<Entry>[];
  /** Every entry shown, in list order. */
  readonly entries: readonly Entry[];
  /** The height of the groups, without the list's padding. */
  readonly height: number;
}

export function layoutList<Entry>(groups: readonly ListGroup<Entry>[]): ListLayout<Entry> {
  const laid: LaidGroup<Entry>[] = [];
  const entries: Entry[] = [];
  let top = 0;
  for (const group of groups) {
    laid.push({ ...group, first: entries.length, top });
    entries.push(...group.entries);
    top += HeadingHeight + group.entries.length * RowHeight;
  }
  return { groups: laid, entries, height: top };
}

/** Top of an entry's row in the list's scrolled content (padding included). */
export function entryTop(group: LaidGroup<unknown>, position: number): number {
  return ListPadTop + group.top + HeadingHeight + (position - group.first) * RowHeight;
}

function groupOf<Entry>(layout: ListLayout<Entry>, position: number): LaidGroup<Entry> | undefined {
  let found: LaidGroup<Entry> | undefined;
  for (const group of layout.groups) {
    if (group.first > position) break;
    found = group;
  }
  return found;
}

/**
 * The scroll offset that shows the entry at this position, changed only when
 * it is out of view; a group's first entry brings its heading along.
 */
export function scrollToShow(layout: ListLayout<unknown>, position: number, scrollTop: number, viewHeight: number): number {
  const group = groupOf(layout, position);
  if (!group) return scrollTop;
  const top = entryTop(group, position);
  const from = position === 0 ? 0 : position === group.first ? top - HeadingHeight : top;
  if (from < scrollTop) return from;
  if (top + RowHeight > scrollTop + viewHeight) return top + RowHeight - viewHeight;
  return scrollTop;
}

/** The positions [from, to) of a group's entries to draw for the scrolled window. */
export function drawnRange(group: LaidGroup<unknown>, scrollTop: number, viewHeight: number): [number, number] {
  const count = group.entries.length;
  const rowsTop = ListPadTop + group.top + HeadingHeight;
  const from = Math.floor((scrollTop - rowsTop) / RowHeight) - Overscan;
  const to = Math.ceil((scrollTop + viewHeight - rowsTop) / RowHeight) + Overscan;
  return [Math.max(0, Math.min(count, from)), Math.max(0, Math.min(count, to))];
}

export interface ListKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/**
 * Where a key moves the highlight, or null when the key is not the list's.
 * Arrows wrap; Home and End reach the ends; Ctrl+N/J and Ctrl+P move as the
 * arrows do; Cmd+arrow reaches an end and Alt+arrow the next or previous group.
 */
export function moveHighlight(layout: ListLayout<unknown>, position: number, event: ListKey): number | null {
  const count = layout.entries.length;
  if (count === 0) return null;
  const step = (delta: number) => (position + delta + count) % count;
  const group = (delta: number) => {
    const groups = layout.groups.filter((candidate) => candidate.entries.length > 0);
    const at = groups.findIndex((candidate) => candidate === groupOf(layout, position));
    const next = groups[at + delta];
    return next ? next.first : step(delta);
  };
  const down = event.key === "ArrowDown" || (event.ctrlKey && (event.key === "n" || event.key === "j"));
  const up = event.key === "ArrowUp" || (event.ctrlKey && event.key === "p");
  if (down) return event.metaKey ? count - 1 : event.altKey ? group(1) : step(1);
  if (up) return event.metaKey ? 0 : event.altKey ? group(-1) : step(-1);
  if (event.key === "Home") return 0;
  if (event.key === "End") return count - 1;
  return null;
}
