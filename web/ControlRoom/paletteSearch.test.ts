import { describe, expect, it } from "vitest";
import { demoBibles } from "../content/demoBibles";
import type { Item } from "../content/model";
import { paletteGroups } from "./paletteEntries";
import { filterGroups, fuzzyScore, prepareQuery, prepareSearch, type SearchGroup } from "./paletteSearch";

const score = (text: string, query: string) => fuzzyScore(prepareSearch(text), prepareQuery(query));

describe("fuzzyScore", () => {
  it("finds the query's letters in order, whatever the case and accents, and nothing out of order", () => {
    expect(score("Réglages (Bibles, logo, église)", "reglg")).not.toBeNull();
    expect(score("Réglages (Bibles, logo, église)", "EGLISE")).not.toBeNull();
    expect(score("Diapositive suivante", "dia suiv")).not.toBeNull();
    expect(score("Diapositive suivante", "suivdia")).toBeNull();
    expect(score("Noir", "noirs")).toBeNull();
  });

  it("ranks word starts and unbroken runs above letters scattered inside words", () => {
    // [better, worse] for one query.
    const pairs: [string, string, string][] = [
      ["gr", "Grâce infinie", "Programme"],
      ["ai", "Amazing Infinite", "Fair"],
      ["fond", "Fond « Aube »", "Profondeur divine"],
      ["logo", "Afficher le logo", "Le long de l'eau go"],
    ];
    for (const [query, better, worse] of pairs) {
      expect(score(better, query), `${query}: ${better} over ${worse}`).toBeGreaterThan(score(worse, query) ?? -Infinity);
    }
    // The alignment is the best one, not the first letters found: "ab" takes the run at the end.
    expect(score("a x b ab", "ab")).toBeGreaterThan(score("a x b", "ab")!);
  });
});

const slide = (line: string) => ({ id: line, kind: "song" as const, section: "verse" as const, label: "", text: { lines: [line] } });
const item = (id: string, title: string, lines: string[], kind: Item["kind"] = "song"): Item => ({ id, kind, title, slides: lines.map(slide), createdAt: 1, updatedAt: 1 });

const library: Record<string, Item> = {
  zeta: item("zeta", "Zeta", ["Tu es la lumière du monde"]),
  grace: item("grace", "Grâce infinie", ["Grâce infinie, ô quel doux son"]),
  prog: item("prog", "Programme du matin", ["Bienvenue"], "announcement"),
  "bible-live": item("bible-live", "Jean 3:16", ["Car Dieu a tant aimé le monde"], "scripture"),
};

const shown = (query: string) =>
  filterGroups(paletteGroups(library, demoBibles, query), query).map((group) => [group.id, group.entries.map((entry) => entry.label)] as const);

describe("palette groups", () => {
  it("shows everything in the fixed order for an empty query, the scripture pseudo-item left out", () => {
    const groups = shown("");
    expect(groups.map(([id]) => id)).toEqual(["items", "actions", "backgrounds"]);
    expect(groups[0][1]).toEqual(["Zeta", "Grâce infinie", "Programme du matin"]);
    expect(groups[1][1]).toHaveLength(14);
    expect(groups[1][1].slice(0, 6)).toEqual(["Diapositive suivante", "Diapositive précédente", "Effacer l'écran", "Noir (blackout)", "Afficher le logo", "Activer / couper le Dual-Look"]);
    expect(groups[2][1][0]).toBe("Fond « Aurore »");
  });

  it("offers the Bible group only for a query of two characters or more with a digit that parses", () => {
    for (const query of ["J", "1", "Jn", "Psaume", "zz 3", "  3  "]) expect(shown(query).map(([id]) => id)).not.toContain("bible");
    expect(shown("Jn 3:16")[0]).toEqual(["bible", ["Afficher Jean 3:16 en direct", "Ouvrir dans le module Bible"]]);
    // An installed code at the end is the version, not part of the book.
    expect(shown("Ps 23 KJV")[0]).toEqual(["bible", ["Afficher Psaumes 23 en direct", "Ouvrir dans le module Bible"]]);
  });

  it("keeps the Bible group first and whole even when another group scores higher or its entries would not match", () => {
    const lyricRef = { ...library, ref: item("ref", "Jn 3 16", []) };
    const groups = filterGroups(paletteGroups(lyricRef, demoBibles, "Jn 3 16"), "Jn 3 16");
    expect(groups[0].id).toBe("bible");
    expect(groups[1].entries[0].label).toBe("Jn 3 16");

    const pinned: SearchGroup<{ search: ReturnType<typeof prepareSearch>; name: string }>[] = [
      { id: "other", heading: "Autre", entries: [{ search: prepareSearch("abc"), name: "abc" }] },
      { id: "pinned", heading: "Épinglé", pinned: true, entries: [{ search: prepareSearch("zzz"), name: "zzz" }, { search: prepareSearch("yyy"), name: "yyy" }] },
    ];
    expect(filterGroups(pinned, "abc").map((group) => [group.id, group.entries.map((entry) => entry.name)])).toEqual([
      ["pinned", ["zzz", "yyy"]],
      ["other", ["abc"]],
    ]);
  });

  it("orders entries best first within a group and groups by their best entry", () => {
    // Lyrics match too, but the title at a word start wins.
    expect(shown("grace")[0]).toEqual(["items", ["Grâce infinie"]]);
    expect(shown("monde")[0]).toEqual(["items", ["Zeta"]]);
    expect(shown("fond aube")[0]).toEqual(["backgrounds", ["Fond « Aube »"]]);
    const next = shown("suivante");
    expect(next[0][0]).toBe("actions");
    expect(next[0][1][0]).toBe("Diapositive suivante");
    // Both groups match; the one whose best entry scores higher comes first.
    const deep = { ...library, deep: item("deep", "Profondeur divine", []) };
    const fond = filterGroups(paletteGroups(deep, demoBibles, "fond"), "fond").map((group) => [group.id, group.entries[0].label]);
    expect(fond).toEqual([
      ["actions", "Fonds & médias"],
      ["backgrounds", "Fond « Aurore »"],
      ["items", "Profondeur divine"],
    ]);
    expect(shown("qqqq")).toEqual([]);
  });
});
