import { describe, expect, it } from "vitest";
import type { Item, Playlist, Slide } from "../content/model";
import { itemFromTemplate, playlistRowDetail, playlistRows, searchLibrary } from "./library";

function slide(lines: string[]): Slide {
  return { id: `s-${lines.join("")}`, kind: "song", section: "verse", label: "", text: { lines } };
}

function item(id: string, title: string, lines: string[][] = [], kind: Item["kind"] = "song"): Item {
  return { id, kind, title, slides: lines.map(slide), createdAt: 0, updatedAt: 0 };
}

const byId = (...list: Item[]) => Object.fromEntries(list.map((entry) => [entry.id, entry]));
const playlist = (...itemIds: string[]): Playlist => ({ id: "main", name: "Culte", itemIds, updatedAt: 0 });

describe("playlistRows", () => {
  const items = byId(item("a", "Alpha"), item("b", "Bêta"));

  it("gives a repeated item one row per entry, both live, and skips missing items without shifting positions", () => {
    const rows = playlistRows(items, playlist("a", "gone", "b", "a"), { liveItemId: "a", programShown: true, selectedId: "b" });
    expect(rows.map(({ key, position, item: { id }, live, selected }) => ({ key, position, id, live, selected }))).toEqual([
      { key: "a#0", position: 0, id: "a", live: true, selected: false },
      { key: "b#0", position: 2, id: "b", live: false, selected: true },
      { key: "a#1", position: 3, id: "a", live: true, selected: false },
    ]);
  });

  it("shows no live row once the program slide is cleared", () => {
    const rows = playlistRows(items, playlist("a", "a"), { liveItemId: "a", programShown: false, selectedId: null });
    expect(rows.map((row) => row.live)).toEqual([false, false]);
  });
});

describe("playlistRowDetail", () => {
  it.each([
    [0, "song", "Chant · 0 diapo"],
    [1, "announcement", "Annonce · 1 diapo"],
    [2, "scripture", "Écriture · 2 diapos"],
    [12, "countdown", "Compte à rebours · 12 diapos"],
  ] as const)("%i slides of a %s", (count, kind, text) => {
    expect(playlistRowDetail(item("x", "X", Array.from({ length: count }, (_, n) => [`l${n}`]), kind))).toBe(text);
  });
});

describe("searchLibrary", () => {
  const library = byId(
    item("1", "Tu es la lumière", [["Dans le silence du matin,", "Ta voix se lève"]]),
    item("2", "Écoute", [["AMAZING GRACE"]]),
    item("3", "Esprit saint"),
    item("4", "eau vive"),
    item("5", "Dieu fidèle"),
    item("6", "Zèle"),
    item("bible-live", "Jean 3:16", [["Car Dieu a tant aimé le monde"]], "scripture"),
    { ...item("7", "À toi la gloire"), song: { book: "JEM", number: "123", authors: ["Edmond Budry"] } },
    { ...item("8", "Grâce infinie", [["Grâce infinie"]]), slides: [{ ...slide(["Grâce infinie"]), secondary: { lines: ["How sweet", "the sound"], lang: "en" } }] },
  );
  const titles = (search: string) => searchLibrary(library, search).map((entry) => entry.title);

  it.each([
    ["an empty search lists every real item, É among the E and case below the letter", "", ["À toi la gloire", "Dieu fidèle", "eau vive", "Écoute", "Esprit saint", "Grâce infinie", "Tu es la lumière", "Zèle"]],
    ["blanks around the search are dropped", "   ", ["À toi la gloire", "Dieu fidèle", "eau vive", "Écoute", "Esprit saint", "Grâce infinie", "Tu es la lumière", "Zèle"]],
    ["a bilingual song by the words of its translation", "sweet the", ["Grâce infinie"]],
    ["a lower-case search finds capitals in slide text", "amazing grace", ["Écoute"]],
    ["the title is matched in lower case", "  ESPRIT ", ["Esprit saint"]],
    ["lines of a slide are joined with one space", "matin, ta voix", ["Tu es la lumière"]],
    ["accents are not folded", "lumiere", []],
    ["an accented search finds the accented title", "lumière", ["Tu es la lumière"]],
    ["the scripture pseudo-item is never listed, even when its text matches", "dieu", ["Dieu fidèle"]],
    ["no match", "introuvable", []],
    ["a song by its book and number", "JEM 123", ["À toi la gloire"]],
    ["a song by its book's name and number", "J'aime l'Éternel 123", ["À toi la gloire"]],
    ["a song by its author", "budry", ["À toi la gloire"]],
  ])("%s", (_name, search, expected) => {
    expect(titles(search)).toEqual(expected);
  });
});

describe("itemFromTemplate", () => {
  const ids = () => {
    let n = 0;
    return () => `id${++n}`;
  };

  it.each([
    [
      "announcement",
      { kind: "announcement", title: "Nouvelle annonce" },
      { kind: "announcement", section: "announcement", label: "Annonce", title: "Titre de l'annonce", text: { lines: ["Détails de l'annonce"] } },
    ],
    [
      "countdown",
      { kind: "countdown", title: "Compte à rebours 5 min" },
      { kind: "countdown", section: "countdown", label: "5:00", title: "Le culte commence dans", text: { lines: [] }, countdownSec: 300 },
    ],
  ] as const)("%s", (kind, itemFields, slideFields) => {
    const made = itemFromTemplate(kind, 1234, ids());
    expect(made).toEqual({ id: "id1", ...itemFields, slides: [{ id: "id2", ...slideFields }], createdAt: 1234, updatedAt: 1234 });
    expect(made.background).toBeUndefined();
    expect(made.slides[0].background).toBeUndefined();
  });

  it("gives every item its own lines to edit", () => {
    const first = itemFromTemplate("announcement", 0, ids());
    first.slides[0].text.lines.push("changé");
    expect(itemFromTemplate("announcement", 0, ids()).slides[0].text.lines).toEqual(["Détails de l'annonce"]);
  });
});
