// "Publier & exporter" as an operator runs it, in Chromium against the real
// server, on a fresh profile (the demo service): each export downloaded and
// read back as its reader would (poppler for the PDF, the browser for the
// slideshow, JSON.parse for the record), and verse cards as images.
// Screenshots of the dialog and of cards go to build/shots.
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Download, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Item } from "../content/model";
import { frenchDate } from "../export/orderOfServicePdf";
import { itemSlideshowHtml } from "../export/slideshowHtml";
import { repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;
let control: Page;
const shots = join(repoRoot, "build/shots");
const work = mkdtempSync(join(tmpdir(), "corvela-export-e2e-"));

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
  control = await browser.newPage({ viewport: { width: 1600, height: 940 }, acceptDownloads: true });
  mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await stopServerAndBrowser({ server, browser });
  rmSync(work, { recursive: true, force: true });
});

const byTestId = (page: Page, id: string) => page.locator(`[data-testid="${id}"]`);

/** Clicks a control and saves the file the browser was handed. */
async function download(testId: string): Promise<{ name: string; path: string; bytes: Buffer }> {
  const [file] = await Promise.all([control.waitForEvent("download"), byTestId(control, testId).click()]);
  return saved(file);
}

async function saved(file: Download) {
  const path = join(work, file.suggestedFilename());
  await file.saveAs(path);
  return { name: file.suggestedFilename(), path, bytes: readFileSync(path) };
}

function pngSize(bytes: Buffer): [number, number] {
  expect(bytes.subarray(1, 4).toString("latin1")).toBe("PNG");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** Width and height from the first start-of-frame marker. */
function jpegSize(bytes: Buffer): [number, number] {
  expect([bytes[0], bytes[1]]).toEqual([0xff, 0xd8]);
  for (let at = 2; at < bytes.length; ) {
    const marker = bytes[at + 1];
    if (marker >= 0xc0 && marker <= 0xc3) return [bytes.readUInt16BE(at + 7), bytes.readUInt16BE(at + 5)];
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  throw new Error("no frame in the JPEG");
}

function pdfText(path: string): { pages: string[]; count: number } {
  const info = spawnSync("pdfinfo", [path], { encoding: "utf8" });
  const count = Number(/^Pages:\s+(\d+)/m.exec(info.stdout)?.[1]);
  const text = spawnSync("pdftotext", ["-enc", "UTF-8", path, "-"], { encoding: "utf8" });
  expect(text.stderr).toBe("");
  return { pages: text.stdout.split("\f").slice(0, count), count };
}

async function tabs(): Promise<string[]> {
  return control.locator('[data-testid="export-dialog"] [role="tab"]').allTextContents();
}

async function openExportFor(title: string): Promise<void> {
  await byTestId(control, "library-row").filter({ hasText: title }).first().click();
  await control.waitForFunction((t) => (document.querySelector('[data-testid="item-title"]') as HTMLInputElement | null)?.value === t, title);
  await byTestId(control, "item-export").click();
  await byTestId(control, "export-dialog").waitFor();
}

/** Waits until the card on screen is the one of these settings. */
async function cardDrawn(format: string, width: number, height: number): Promise<void> {
  await control.waitForFunction(
    ({ format, width, height }) => {
      const canvas = document.querySelector('[data-testid="verse-card-canvas"]') as HTMLCanvasElement | null;
      return canvas !== null && canvas.width === width && canvas.height === height && (canvas.dataset.drawn ?? "").includes(`|${format}|`);
    },
    { format, width, height },
  );
}

const cardPixels = () => control.evaluate(() => (document.querySelector('[data-testid="verse-card-canvas"]') as HTMLCanvasElement).toDataURL("image/png"));

async function closeDialog(): Promise<void> {
  await byTestId(control, "dialog-close").click();
  await byTestId(control, "export-dialog").waitFor({ state: "detached" });
}

describe("the export dialog", () => {
  it("opens on the verse card for a scripture item, with every tab", async () => {
    await control.goto(`${server.base}/`);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    await openExportFor("Jean 3:16-18 · LSG + KJV");
    expect(await tabs()).toEqual(["Carte verset", "PDF", "Markdown / texte", "Diaporama HTML", "JSON"]);
    expect(await control.locator('[data-testid="export-dialog"] [role="tab"][aria-selected="true"]').textContent()).toBe("Carte verset");
    expect(await control.locator(".cv-dialog-subtitle").textContent()).toBe("Jean 3:16-18 · LSG + KJV");
    await cardDrawn("square", 1080, 1080);
    // Three passages to choose from, the bilingual switch named after both versions.
    expect(await control.locator('[data-testid="verse-card-slide"] option').allTextContents()).toEqual(["Jean 3:16", "Jean 3:17", "Jean 3:18"]);
    expect(await control.locator(".ex-card-bilingual").textContent()).toBe("Bilingue (LSG + KJV)");
    expect(await control.locator('[data-testid="verse-card-canvas"]').getAttribute("data-versions")).toBe("LSG · KJV");
    expect(await control.locator(".ex-card-note").textContent()).toBe("1080 × 1080 px · généré sur cet ordinateur, hors ligne.");
    // The card's faces are ours and loaded, the verse numbers' one included.
    const faces = await control.evaluate(() =>
      [...document.fonts]
        .filter((face) => face.status === "loaded")
        .map((face) => `${face.family.replace(/"/g, "")} ${face.style} ${face.unicodeRange.includes("U+2074") ? "numbers" : ""}`.trim()),
    );
    for (const face of ["Fraunces Variable normal", "Fraunces Variable italic", "Inter Variable normal", "Fraunces Variable normal numbers", "Fraunces Variable italic numbers"]) expect(faces).toContain(face);
    await control.waitForTimeout(300);
    await control.screenshot({ path: join(shots, "19-export-card-square.png") });
  });

  it("downloads cards in each format as PNG, and as JPEG, with their sizes and names", async () => {
    const formats = [
      ["square", 1080, 1080],
      ["story", 1080, 1920],
      ["landscape", 1920, 1080],
    ] as const;
    for (const [format, width, height] of formats) {
      await byTestId(control, `verse-card-format-${format}`).click();
      await cardDrawn(format, width, height);
      const png = await download("verse-card-png");
      expect([png.name, ...pngSize(png.bytes)]).toEqual([`jean-3-16-${format}.png`, width, height]);
      copyFileSync(png.path, join(shots, `19-card-${format}.png`));
      if (format === "story") await control.screenshot({ path: join(shots, "19-export-card-story.png") });
    }
    const jpg = await download("verse-card-jpg");
    expect([jpg.name, ...jpegSize(jpg.bytes)]).toEqual(["jean-3-16-landscape.jpg", 1920, 1080]);
    // Turning bilingual off redraws without the English text.
    await byTestId(control, "verse-card-format-square").click();
    await cardDrawn("square", 1080, 1080);
    const bilingual = await cardPixels();
    await byTestId(control, "verse-card-bilingual").uncheck();
    await control.waitForFunction(() => document.querySelector('[data-testid="verse-card-canvas"]')?.getAttribute("data-drawn")?.endsWith("|false|Corvela"));
    expect(await control.locator('[data-testid="verse-card-canvas"]').getAttribute("data-versions")).toBe("LSG");
    expect(await cardPixels()).not.toBe(bilingual);
  });

  it("prints the item and the whole programme as PDF", async () => {
    await byTestId(control, "export-tab-pdf").click();
    expect(await byTestId(control, "export-pdf-playlist").textContent()).toBe("Tout le programme (5 éléments)");
    const one = await download("export-pdf-item");
    expect(one.name).toBe("jean-3-16-18-lsg-kjv.pdf");
    const item = pdfText(one.path);
    expect(item.count).toBe(1);
    expect(item.pages[0]).toContain(`Jean 3:16-18 · LSG + KJV\n${frenchDate(new Date())}`);
    expect(item.pages[0]).toContain("JEAN 3:16 (LSG)");
    expect(item.pages[0]).toContain("Corvela · 1/1");

    const all = await download("export-pdf-playlist");
    expect(all.name).toBe("culte-du-dimanche.pdf");
    const programme = pdfText(all.path);
    expect(programme.count).toBeGreaterThan(1);
    programme.pages.forEach((page, index) => expect(page).toContain(`Corvela · ${index + 1}/${programme.count}`));
    const text = programme.pages.join("\n");
    for (const title of ["Culte du dimanche", "Le culte commence dans (5 min)", "Bienvenue à la maison", "Et mon cœur s'éveille à ta joie.", "PSAUMES 23:1 (LSG)"]) expect(text).toContain(title);
    const page1 = join(shots, "19-pdf-page1");
    spawnSync("pdftoppm", ["-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", all.path, page1]);
    await control.screenshot({ path: join(shots, "19-export-pdf.png") });
  });

  it("shows and downloads the Markdown of the item and of the programme", async () => {
    await byTestId(control, "export-tab-md").click();
    const area = byTestId(control, "export-text");
    const itemText = await area.inputValue();
    expect(itemText.startsWith("# Jean 3:16-18 · LSG + KJV\n\n> Car Dieu a tant aimé le monde")).toBe(true);
    const file = await download("export-text-download");
    expect([file.name, file.bytes.toString("utf8")]).toEqual(["jean-3-16-18-lsg-kjv.md", itemText]);

    await control.getByRole("button", { name: "Tout le programme" }).click();
    const programme = await area.inputValue();
    expect(programme.startsWith("# Culte du dimanche\n\n## Le culte commence dans 5 min\n\n**5:00**\nLe culte commence dans (5 min)")).toBe(true);
    expect(programme).toContain("\n## Tu es la lumière\n\n**Couplet 1**\nDans le silence du matin,  \n");
    const whole = await download("export-text-download");
    expect([whole.name, whole.bytes.toString("utf8")]).toEqual(["culte-du-dimanche.md", programme]);
    await control.screenshot({ path: join(shots, "19-export-md.png") });
  });

  it("downloads a slideshow that plays in the browser with the keys and clicks", async () => {
    await byTestId(control, "export-tab-html").click();
    const file = await download("export-html");
    expect(file.name).toBe("jean-3-16-18-lsg-kjv.html");
    const show = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    try {
      await show.goto(`file://${file.path}`);
      const counter = () => show.locator("#n").textContent();
      const shown = () => show.locator("section.on").getAttribute("data-label");
      expect([await counter(), await shown(), await show.locator("section.on").count()]).toEqual(["1/3", "Jean 3:16", 1]);
      await show.keyboard.press("ArrowLeft");
      expect(await counter()).toBe("1/3");
      await show.keyboard.press("ArrowRight");
      expect([await counter(), await shown()]).toEqual(["2/3", "Jean 3:17"]);
      await show.keyboard.press("PageUp");
      expect(await counter()).toBe("1/3");
      for (let n = 0; n < 3; n++) await show.mouse.click(640, 360);
      expect([await counter(), await shown()]).toEqual(["3/3", "Jean 3:18"]);
      await show.keyboard.press(" ");
      expect(await counter()).toBe("3/3");
      await show.waitForTimeout(600);
      await show.screenshot({ path: join(shots, "19-slideshow.png") });

      // A tag in the texts is shown as written, not run as markup.
      const tagged: Item = {
        id: "t",
        kind: "announcement",
        title: "<b>Gras</b> & co",
        slides: [{ id: "s", kind: "announcement", section: "announcement", label: "<i>x</i>", title: "<em>Titre</em>", text: { lines: ["<u>ligne</u>"] } }],
        createdAt: 0,
        updatedAt: 0,
      };
      await show.setContent(itemSlideshowHtml(tagged));
      expect(await show.title()).toBe("<b>Gras</b> & co — Corvela");
      expect(await show.locator("section.on h2").textContent()).toBe("<em>Titre</em>");
      expect(await show.locator("section.on .l").textContent()).toBe("<u>ligne</u>");
      expect(await show.locator("footer").textContent()).toBe("<b>Gras</b> & co · 1/1 · ← → pour naviguer");
      expect(await show.locator("b, i, em, u").count()).toBe(0);
    } finally {
      await show.close();
    }
    await control.screenshot({ path: join(shots, "19-export-html.png") });
  });

  it("shows the JSON record, which parses back to the stored item", async () => {
    await byTestId(control, "export-tab-json").click();
    const text = await byTestId(control, "export-text").inputValue();
    const record = JSON.parse(text) as { format: string; version: number; item: Item };
    expect([record.format, record.version, record.item.title, record.item.slides.length]).toEqual(["corvela.item", 1, "Jean 3:16-18 · LSG + KJV", 3]);
    const id = await byTestId(control, "item-view").getAttribute("data-item-id");
    expect(record.item.id).toBe(id);
    const file = await download("export-text-download");
    expect([file.name, JSON.parse(file.bytes.toString("utf8"))]).toEqual(["jean-3-16-18-lsg-kjv.moltrey.json", record]);
    await control.screenshot({ path: join(shots, "19-export-json.png") });
    await closeDialog();
  });

  it("opens on PDF without a card tab for an item without scripture", async () => {
    await openExportFor("Tu es la lumière");
    expect(await tabs()).toEqual(["PDF", "Markdown / texte", "Diaporama HTML", "JSON"]);
    expect(await control.locator('[data-testid="export-dialog"] [role="tab"][aria-selected="true"]').textContent()).toBe("PDF");
    const file = await download("export-pdf-item");
    expect(file.name).toBe("tu-es-la-lumiere.pdf");
    await closeDialog();
  });

  it("makes the card of one slide from its Carte verset button: Jean 3:16 in story", async () => {
    await openExportFor("Jean 3:16-18 · LSG + KJV");
    await closeDialog();
    await byTestId(control, "slide-card-verse").first().click();
    await byTestId(control, "export-dialog").waitFor();
    expect(await tabs()).toEqual(["Carte verset"]);
    expect(await control.locator(".cv-dialog-subtitle").textContent()).toBe("Jean 3:16");
    await expect(byTestId(control, "verse-card-slide").count()).resolves.toBe(0);
    await byTestId(control, "verse-card-format-story").click();
    await cardDrawn("story", 1080, 1920);
    const png = await download("verse-card-png");
    expect([png.name, ...pngSize(png.bytes)]).toEqual(["jean-3-16-story.png", 1080, 1920]);
    await closeDialog();
  });

  it("prints the brand in the footer, and CORVELA when the brand is empty", async () => {
    const cardWithBrand = async (name: string) => {
      await byTestId(control, "open-settings").click();
      await byTestId(control, "settings-brand-name").fill(name);
      await byTestId(control, "settings-brand-save").click();
      await byTestId(control, "dialog-close").click();
      await byTestId(control, "settings-dialog").waitFor({ state: "detached" });
      await byTestId(control, "slide-card-verse").first().click();
      await control.waitForFunction((brand) => document.querySelector('[data-testid="verse-card-canvas"]')?.getAttribute("data-drawn")?.endsWith(`|${brand}`), name);
      const pixels = await cardPixels();
      if (name === "") await control.locator('[data-testid="verse-card-canvas"]').screenshot({ path: join(shots, "19-card-empty-brand.png") });
      await closeDialog();
      return pixels;
    };
    const church = await cardWithBrand("Église Saint-Paul");
    const empty = await cardWithBrand("");
    const corvela = await cardWithBrand("Corvela");
    expect(empty).toBe(corvela);
    expect(church).not.toBe(corvela);
  });
});
