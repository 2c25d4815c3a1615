import { describe, expect, it } from "vitest";
import { drawnRange, HeadingHeight, layoutList, ListPadTop, moveHighlight, RowHeight, scrollToShow } from "./paletteList";

const entries = (prefix: string, count: number) => Array.from({ length: count }, (_, at) => `${prefix}${at}`);
// A pinned pair, a long library, then two short groups: 2 + 500 + 3 + 2 = 507 entries.
const layout = layoutList([
  { id: "bible", heading: "Bible", entries: entries("b", 2) },
  { id: "items", heading: "Chants", entries: entries("i", 500) },
  { id: "actions", heading: "Actions", entries: entries("a", 3) },
  { id: "backgrounds", heading: "Fonds", entries: entries("f", 2) },
]);
const last = 506;
const key = (name: string, mods: { ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean } = {}) => ({ key: name, ctrlKey: false, metaKey: false, altKey: false, ...mods });

describe("moveHighlight", () => {
  it.each([
    ["ArrowDown", {}, 0, 1],
    ["ArrowDown", {}, last, 0],
    ["ArrowUp", {}, 0, last],
    ["ArrowUp", {}, 300, 299],
    ["n", { ctrlKey: true }, last, 0],
    ["j", { ctrlKey: true }, 5, 6],
    ["p", { ctrlKey: true }, 0, last],
    ["Home", {}, 400, 0],
    ["End", {}, 3, last],
    ["ArrowDown", { metaKey: true }, 3, last],
    ["ArrowUp", { metaKey: true }, 300, 0],
    // Alt jumps to the first entry of the next or previous group, wrapping past the ends.
    ["ArrowDown", { altKey: true }, 1, 2],
    ["ArrowDown", { altKey: true }, 2, 502],
    ["ArrowUp", { altKey: true }, 503, 2],
    ["ArrowDown", { altKey: true }, last, 0],
  ])("%s %o from %i goes to %i", (name, mods, from, to) => {
    expect(moveHighlight(layout, from, key(name, mods))).toBe(to);
  });

  it("leaves the keys that are not the list's, and an empty list, alone", () => {
    for (const other of [key("n"), key("a"), key("ArrowLeft"), key("Enter"), key("k", { ctrlKey: true })]) expect(moveHighlight(layout, 4, other)).toBeNull();
    expect(moveHighlight(layoutList([]), 0, key("ArrowDown"))).toBeNull();
  });
});

describe("the scrolled window", () => {
  const view = 400;
  // Top of the library's row at this list position.
  const rowTop = (position: number) => ListPadTop + 2 * RowHeight + 2 * HeadingHeight + (position - 2) * RowHeight;

  it("scrolls only as far as needed to show an entry, bringing a group's heading along with its first entry", () => {
    expect(scrollToShow(layout, 5, 0, view)).toBe(0);
    expect(scrollToShow(layout, 300, 0, view)).toBe(rowTop(300) + RowHeight - view);
    expect(scrollToShow(layout, 300, rowTop(300) + 10, view)).toBe(rowTop(300));
    expect(scrollToShow(layout, 2, 5000, view)).toBe(rowTop(2) - HeadingHeight);
    expect(scrollToShow(layout, 0, 5000, view)).toBe(0);
    expect(scrollToShow(layout, last, 0, view)).toBe(ListPadTop + layout.height - view);
  });

  it("draws the rows of the window and a few beyond it, within each group", () => {
    const items = layout.groups[1];
    const top = rowTop(300);
    const [from, to] = drawnRange(items, top, view);
    expect(from).toBeLessThan(300 - 2);
    expect(from).toBeGreaterThan(300 - 2 - 20);
    expect(to).toBeGreaterThanOrEqual(300 - 2 + view / RowHeight);
    expect(to - from).toBeLessThan(view / RowHeight + 20);
    // Groups far from the window draw nothing; the edges are clamped.
    expect(drawnRange(layout.groups[3], top, view)).toEqual([0, 0]);
    expect(drawnRange(layout.groups[0], 0, view)).toEqual([0, 2]);
    expect(drawnRange(items, ListPadTop + layout.height - view, view)[1]).toBe(500);
  });
});
