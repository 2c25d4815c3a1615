import { describe, expect, it } from "vitest";
import type { Item, Slide } from "../content/model";
import { cardSlides, exportTabs } from "./ExportDialog";

const slide = (id: string, kind: Slide["kind"]): Slide => ({ id, kind, section: kind === "scripture" ? "scripture" : "verse", label: id, text: { lines: [id] } });
const item: Item = { id: "i", kind: "scripture", title: "Mixte", slides: [slide("a", "scripture"), slide("b", "announcement"), slide("c", "scripture")], createdAt: 0, updatedAt: 0 };

describe("the export dialog's tabs", () => {
  it.each([
    ["an item with card slides", true, 2, ["card", "pdf", "md", "html", "json"]],
    ["an item without card slides", true, 0, ["pdf", "md", "html", "json"]],
    ["one slide", false, 1, ["card"]],
  ] as const)("%s", (_, hasItem, cards, tabs) => expect(exportTabs(hasItem, cards)).toEqual(tabs));

  it("cards the target slide alone, else the item's scripture slides", () => {
    expect(cardSlides(item, undefined).map((entry) => entry.id)).toEqual(["a", "c"]);
    expect(cardSlides(undefined, item.slides[1]).map((entry) => entry.id)).toEqual(["b"]);
    expect(cardSlides(undefined, undefined)).toEqual([]);
  });
});
