import { describe, expect, it } from "vitest";
import { demoBibles } from "../../content/bible/demoBibles";
import type { Item } from "../../content/model";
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

  it("finds the best of every in-order placement, however many places each letter has", () => {
    // Every placement tried, scored by the rules: 1 a letter, 8 more at a word start, 6 more right
    // after the previous letter, 3 less after a gap, and the earlier first letter on a tie.
    const best = (text: string, query: string): number | null => {
      const starts = [...text].map((c, at) => /[a-z]/u.test(c) && (at === 0 || !/[a-z]/u.test(text[at - 1])));
      const place = (q: number, from: number, previous: number, sum: number): number | null => {
        if (q === query.length) return sum;
        let top: number | null = null;
        for (let at = from; at < text.length; at++) {
          if (text[at] !== query[q]) continue;
          const link = q === 0 ? -at * 0.002 : at === previous + 1 ? 6 : -3;
          const found = place(q + 1, at + 1, at, sum + 1 + (starts[at] ? 8 : 0) + link);
          if (found !== null && (top === null || found > top)) top = found;
        }
        return top;
      };
      return place(0, 0, -1, 0);
    };
    let seed = 7;
    const random = (count: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * count);
    const draw = (letters: string, length: number) => Array.from({ length }, () => letters[random(letters.length)]).join("");
    for (let round = 0; round < 3000; round++) {
      const text = draw("ab ab-ba", 1 + random(24));
      const query = draw("ab", 1 + random(5));
      const expected = best(text, query);
      const found = score(text, query);
      if (expected === null) expect(found, `${query} in "${text}"`).toBeNull();
      else expect(found, `${query} in "${text}"`).toBeCloseTo(expected, 9);
    }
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
  });

  it.each([
    ["Jn 3:16", "Jean 3:16"],
    // An installed code at the end is the version, not part of the book.
    ["Ps 23 KJV", "Psaumes 23"],
    // Two characters are enough.
    ["1P", "1 Pierre 1"],
  ])("offers the Bible group first for %s", (query, reference) => {
    expect(shown(query)[0]).toEqual(["bible", [`Afficher ${reference} en direct`, "Ouvrir dans le module Bible"]]);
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
