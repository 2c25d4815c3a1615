// The PDF read back as a reader would, through poppler's pdftotext and pdfinfo:
// pages, footers, the date line, page breaks, and every character of French
// and English services printed as itself.
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { afterAll, describe, expect, it } from "vitest";
import { importBibleSync } from "../content/bible/bibleImport";
import { makeDemoItems } from "../content/demo";
import type { Item, Slide } from "../content/model";
import { superscriptNumber } from "../content/bible/scripture";
import { exportGroups } from "./exportText";
import { frenchDate, orderOfServicePdf } from "./orderOfServicePdf";

const work = mkdtempSync(join(tmpdir(), "corvela-pdf-"));
afterAll(() => rmSync(work, { recursive: true, force: true }));

const date = new Date(2025, 11, 25, 10, 0);
let fileCount = 0;

interface ReadPdf {
  pages: string[];
  pageCount: number;
}

async function readBack(items: Item[], title: string): Promise<ReadPdf> {
  const file = join(work, `${fileCount++}.pdf`);
  const blob = await orderOfServicePdf(items, title, { date });
  writeFileSync(file, Buffer.from(await blob.arrayBuffer()));
  const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
  const pageCount = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
  const extracted = spawnSync("pdftotext", ["-enc", "UTF-8", file, "-"], { encoding: "utf8" });
  // A reader's complaint (a malformed font dictionary, say) fails the test too.
  expect(extracted.stderr).toBe("");
  const text = extracted.stdout;
  // pdftotext ends every page with a form feed.
  return { pages: text.split("\f").slice(0, pageCount), pageCount };
}

const squash = (text: string) => text.replace(/\s+/g, "");

function slide(label: string, lines: string[], extra: Partial<Slide> = {}): Slide {
  return { id: label, kind: "announcement", section: "announcement", label, text: { lines }, ...extra };
}

function item(kind: Item["kind"], title: string, slides: Slide[]): Item {
  return { id: title, kind, title, slides, createdAt: 0, updatedAt: 0 };
}

/** Every group's caption and body, with white space dropped (wrapping moves it). */
function expectPrinted(items: Item[], text: string) {
  const printed = squash(text);
  const missing: string[] = [];
  for (const entry of items) {
    if (!printed.includes(squash(entry.title))) missing.push(entry.title);
    for (const group of exportGroups(entry)) {
      const caption = entry.kind === "scripture" ? (group.reference ?? group.label) : group.label;
      for (const piece of [caption.toUpperCase(), group.lines.join("")]) if (!printed.includes(squash(piece))) missing.push(piece);
    }
  }
  expect(missing).toEqual([]);
}

describe("orderOfServicePdf", () => {
  it("prints the demonstration service: header, date, every item, a footer on each page", async () => {
    const items = makeDemoItems(0);
    const pdf = await readBack(items, "Culte du dimanche");
    expect(pdf.pageCount).toBeGreaterThan(1);
    expect(pdf.pages[0]).toMatch(/^Culte du dimanche\s+jeudi 25 décembre 2025\s/);
    pdf.pages.forEach((page, index) => expect(page).toContain(`Corvela · ${index + 1}/${pdf.pageCount}`));
    const all = pdf.pages.join("\n");
    expectPrinted(items, all);
    // œ, the rule dash and the countdown line, as such.
    for (const text of ["cœur", "Mercredi 19 h — Étude biblique", "Le culte commence dans (5 min)", "JEAN 3:16 (LSG)"]) expect(all).toContain(text);
    expect(all).not.toContain("?");
  });

  it("prints every character of the fixtures' French and English verses", async () => {
    const root = fileURLToPath(new URL("../../testdata/bibles/", import.meta.url));
    const sources = [
      ["zefania/SF_2009-01-20_FRE_FREN_FRENCH_LOUIS_SEGOND.xml.gz", "LSG"],
      ["zefania/SF_2009-01-23_ENG_KJV_KING_JAMES_VERSION.xml.gz", "KJV"],
      ["osis/bgnt1669.xml.gz", "GEN1669"],
      ["osis/eng-gb-oeb.osis.xml.gz", "OEB"],
    ];
    // For each character a version uses, the first verse that holds it, numbered in superscript.
    const slides: Slide[] = [];
    for (const [path, version] of sources) {
      const name = path.split("/").pop()!.replace(/\.gz$/, "");
      const { bible } = importBibleSync(name, gunzipSync(readFileSync(root + path)).toString("utf8"));
      const seen = new Set<string>();
      for (const [book, chapters] of Object.entries(bible.books)) {
        chapters.forEach((verses, c) =>
          verses.forEach((text, v) => {
            const fresh = [...new Set(text)].filter((ch) => !seen.has(ch));
            if (fresh.length === 0) return;
            fresh.forEach((ch) => seen.add(ch));
            const reference = `${book} ${c + 1}:${v + 1}`;
            slides.push({ ...slide(reference, [`${superscriptNumber(v + 1)} ${text}`]), kind: "scripture", section: "scripture", text: { lines: [`${superscriptNumber(v + 1)} ${text}`], reference, version } });
          }),
        );
      }
    }
    const verses = item("scripture", "Versets", slides);
    const characters = new Set(slides.flatMap((entry) => [...entry.text.lines[0]]));
    // Accents, curly quotes and dashes come with the versions; the superscript digits cover 0–9.
    for (const ch of "éèàçÉ’“”⁰¹²³⁴⁵⁶⁷⁸⁹") expect(characters).toContain(ch);
    const pdf = await readBack([verses], "Versets");
    const all = pdf.pages.join("\n");
    expectPrinted([verses], all);
    const printed = new Set(all);
    expect([...characters].filter((ch) => ch.trim() !== "" && !printed.has(ch))).toEqual([]);
  });

  it("moves a group that does not fit to the next page, and runs a long group on line by line", async () => {
    // From y = 152, fourteen one-line groups of 39 pt end at 698: a six-line group (108) no longer fits.
    const short = Array.from({ length: 14 }, (_, n) => slide(`Court ${n + 1}`, [`Ligne courte ${n + 1}`]));
    const six = slide("Six lignes", ["un", "deux", "trois", "quatre", "cinq", "six"]);
    const long = slide("Très long", Array.from({ length: 60 }, (_, n) => `Ligne longue ${n + 1}`));
    const pdf = await readBack([item("announcement", "Annonces", [...short, six, long])], "Programme");
    expect(pdf.pageCount).toBe(4);
    expect(pdf.pages[0]).toContain("Ligne courte 14");
    expect(pdf.pages[0]).not.toContain("SIX LIGNES");
    expect(pdf.pages[1]).toMatch(/^\s*SIX LIGNES\s+un\s+deux/);
    // Longer than a page: it starts on a page of its own with its caption and runs on to the next.
    expect(pdf.pages[1]).not.toContain("TRÈS LONG");
    expect(pdf.pages[2]).toMatch(/^\s*TRÈS LONG\s+Ligne longue 1\s/);
    expect(pdf.pages[3]).toMatch(/^\s*Ligne longue \d+\s/);
    expect(pdf.pages[3]).toContain("Ligne longue 60");
    expect(pdf.pages[3]).not.toContain("TRÈS LONG");
    pdf.pages.forEach((page, index) => expect(page).toContain(`Corvela · ${index + 1}/4`));
  });

  it("prints a bilingual song's translation after each verse", async () => {
    const verse = (label: string, lines: string[], second?: string[]): Slide => ({ ...slide(label, lines), kind: "song", section: "verse", ...(second ? { secondary: { lines: second, lang: "en" } } : {}) });
    const song = { ...item("song", "Grâce infinie", [verse("Couplet 1", ["Grâce infinie, ô doux son"], ["Amazing grace, how sweet the sound"]), verse("Couplet 2", ["Perdu jadis"])]), languages: ["fr", "en"] as [string, string] };
    const pdf = await readBack([song], "Programme");
    expect(squash(pdf.pages[0])).toContain(squash("COUPLET 1 Grâce infinie, ô doux son Amazing grace, how sweet the sound COUPLET 2 Perdu jadis"));
  });

  it("makes one page for an empty playlist: header and footer 1/1 only", async () => {
    const pdf = await readBack([], "Culte du dimanche");
    expect(pdf.pageCount).toBe(1);
    expect(squash(pdf.pages[0])).toBe(squash("Culte du dimanche jeudi 25 décembre 2025 Corvela · 1/1"));
  });
});

describe("frenchDate", () => {
  it.each([
    [new Date(2025, 11, 28), "dimanche 28 décembre 2025"],
    [new Date(2026, 0, 1), "jeudi 1 janvier 2026"],
    [new Date(2024, 7, 15), "jeudi 15 août 2024"],
    [new Date(2025, 1, 3), "lundi 3 février 2025"],
  ])("%s → %s", (when, text) => expect(frenchDate(when)).toBe(text));
});
