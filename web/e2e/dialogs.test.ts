// The control room's connect, outputs and settings dialogs in Chromium against
// the real server: the QR code as a camera sees it, the addresses for
// streaming software, and the brand saved through the store.
import jsQR from "jsqr";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { join } from "node:path";
import { repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

async function controlRoom(): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1600, height: 940 } });
  await page.goto(`${server.base}/`);
  await page.waitForSelector('[data-testid="control-room"][data-link="online"]');
  return page;
}

/** What a camera pointed at the screen reads: the square's pixels as drawn, decoded. */
async function readQrOnScreen(page: Page): Promise<string | null> {
  const shot = (await page.getByTestId("connect-code").screenshot()).toString("base64");
  const pixels = await page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext("2d")!;
    context.drawImage(image, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height);
    return { width: data.width, height: data.height, rgba: Array.from(data.data) };
  }, shot);
  return jsQR(Uint8ClampedArray.from(pixels.rgba), pixels.width, pixels.height)?.data ?? null;
}

/** Waits until the square shows the code of `link`, then reads it off the screen. */
async function qrShowing(page: Page, link: string): Promise<string | null> {
  await page.waitForSelector(`[data-testid="connect-qr"][data-link="${link}"]`);
  return readQrOnScreen(page);
}

const copyTexts = (page: Page, scope: string) => page.locator(`${scope} .cv-copy-text`).allTextContents();

describe("connect dialog", () => {
  it("shows a QR code that decodes to the remote on this computer's network address, and to the stage return", async () => {
    const info = (await (await fetch(`${server.base}/api/info`)).json()) as { addresses: string[] };
    expect(info.addresses.length).toBeGreaterThan(0);
    // The page came from an explicit port: the phones use that port.
    const base = `http://${info.addresses[0]}:${server.port}`;

    const page = await controlRoom();
    await page.getByTestId("open-connect").click();
    expect(await qrShowing(page, `${base}/remote`)).toBe(`${base}/remote`);
    expect(await copyTexts(page, '[data-testid="connect-dialog"]')).toEqual([`${base}/remote`]);
    expect(await page.getByTestId("connect-network").count()).toBe(info.addresses.length >= 2 ? 1 : 0);

    await page.getByTestId("connect-target-stage").click();
    expect(await qrShowing(page, `${base}/output/stage`)).toBe(`${base}/output/stage`);
    await expect(page.getByTestId("connect-dialog").innerText()).resolves.toContain("3. Le téléphone ou la tablette devient un retour scène.");
    // Each layout has its own address; the musicians' one is what a guitarist's tablet scans.
    await page.getByTestId("connect-layout-musiciens").click();
    expect(await qrShowing(page, `${base}/output/stage?layout=musiciens`)).toBe(`${base}/output/stage?layout=musiciens`);
    await page.getByTestId("connect-layout-orateur").click();
    expect(await copyTexts(page, '[data-testid="connect-dialog"]')).toEqual([`${base}/output/stage?layout=orateur`]);
    await page.close();
  });

  it("offers a network choice for two addresses, and says which is wrong when there is no network or no server", async () => {
    const page = await browser.newPage({ viewport: { width: 1600, height: 940 } });
    let reachable = true;
    let addresses = ["192.168.1.20", "10.0.0.5"];
    await page.route("**/api/info", (route) => (reachable ? route.fulfill({ json: { addresses, port: 8080 } }) : route.abort("connectionrefused")));
    await page.goto(`${server.base}/`);
    await page.waitForSelector('[data-testid="control-room"][data-link="online"]');
    await page.getByTestId("open-connect").click();
    const first = `http://192.168.1.20:${server.port}/remote`;
    expect(await qrShowing(page, first)).toBe(first);
    await page.getByTestId("connect-network").selectOption({ label: `http://10.0.0.5:${server.port}` });
    const second = `http://10.0.0.5:${server.port}/remote`;
    expect(await qrShowing(page, second)).toBe(second);
    // The link stays whole under the code, for a phone without a camera.
    const link = page.locator('[data-testid="connect-dialog"] .cv-copy-text');
    expect(await link.evaluate((element) => element.scrollWidth <= element.clientWidth)).toBe(true);
    await page.getByTestId("dialog-close").click();

    addresses = [];
    await page.getByTestId("open-connect").click();
    await page.waitForSelector('[data-testid="connect-no-address"]');
    await expect(page.getByTestId("connect-code").innerText()).resolves.toBe("Aucun réseau : connectez cet ordinateur au Wi-Fi de l'église.");
    await page.screenshot({ path: join(repoRoot, "test-results/connect-no-network.png") });
    await page.getByTestId("dialog-close").click();

    reachable = false;
    await page.getByTestId("open-connect").click();
    await page.waitForSelector('[data-testid="connect-no-address"]');
    await expect(page.getByTestId("connect-code").innerText()).resolves.toBe("Serveur local injoignable");
    expect(await page.locator('[data-testid="connect-dialog"] .cv-copy-field').count()).toBe(0);
    await page.close();
  });
});

describe("outputs dialog", () => {
  it("lists every output on this computer, and on another computer's address once chosen", async () => {
    const info = (await (await fetch(`${server.base}/api/info`)).json()) as { addresses: string[] };
    const other = `http://${info.addresses[0]}:${server.port}`;
    // The stage return once per layout, the words first as /stage always was.
    const kinds = ["stream", "lower-third", "chroma", "main", "stage", "stage?layout=musiciens", "stage?layout=orateur"];
    // The outputs, then the live titles' data sources.
    const copied = (base: string) => [...kinds.map((kind) => `${base}/output/${kind}`), `${base}/api/live.json`, `${base}/api/live.xml`];
    const apiLines = (base: string) =>
      [
        `${base}/api/slide/next   /api/slide/prev   /api/slide/goto/2`,
        `${base}/api/clear   /api/blackout   /api/logo   /api/dual-look`,
        `${base}/api/bible/show  {"reference":"Jn 3:16","version":"LSG"}`,
        `${base}/api/stage/message {"message":"Plus que 5 min"}   /api/timer/start|stop|reset`,
        `WebSocket : ${base.replace(/^http/, "ws")}/ws   ·   État : GET ${base}/api/state`,
      ].join("\n");

    const page = await controlRoom();
    await page.getByTestId("open-outputs").click();
    const dialog = '[data-testid="outputs-dialog"]';
    await page.waitForSelector(`${dialog} [data-testid="outputs-base-other"]`);
    // The page's own address: a browser on another port than the desktop's 8080.
    const here = server.base;
    expect(await copyTexts(page, dialog)).toEqual(copied(here));
    expect(await page.getByTestId("outputs-api-lines").textContent()).toBe(apiLines(here));
    expect(await page.getByTestId("outputs-base-here").getAttribute("aria-pressed")).toBe("true");
    // Dual-Look is on from the start: the two outputs it leaves clear for the logo say so.
    expect(await page.locator('[data-testid="outputs-dual-look-hint"]').evaluateAll((hints) => hints.map((hint) => hint.closest("section")?.dataset.testid))).toEqual([
      "outputs-card-stream",
      "outputs-card-chroma",
    ]);

    await page.getByRole("button", { name: `autre PC · ${other.replace("http://", "")}` }).click();
    expect(await copyTexts(page, dialog)).toEqual(copied(other));
    expect(await page.getByTestId("outputs-api-lines").textContent()).toBe(apiLines(other));
    expect(await page.getByTestId("outputs-base-here").getAttribute("aria-pressed")).toBe("false");

    await page.getByTestId("outputs-base-here").click();
    expect(await copyTexts(page, dialog)).toEqual(copied(here));
    await page.close();
  });
});

describe("settings dialog", () => {
  it("saves the brand cut to 60 and 80 characters, says so, and shows the key reference", async () => {
    const page = await controlRoom();
    await page.getByTestId("open-settings").click();
    await expect(page.getByTestId("settings-brand-name").inputValue()).resolves.toBe("Corvela");
    await expect(page.getByTestId("settings-brand-tagline").inputValue()).resolves.toBe("Bienvenue");
    const name = "Église évangélique de la Grâce — rassemblement régional du printemps";
    const tagline = "Bienvenue à toutes et à tous : installez-vous, le culte commence dans quelques minutes, merci";
    expect([name.length, tagline.length]).toEqual([68, 93]);
    await page.getByTestId("settings-brand-name").fill(name);
    await page.getByTestId("settings-brand-tagline").fill(tagline);
    await page.getByTestId("settings-brand-save").click();
    await page.waitForFunction(() => document.querySelector('[data-testid="control-notice"]')?.textContent?.includes("Identité enregistrée"));

    const expected = { name: name.slice(0, 60), tagline: tagline.slice(0, 80) };
    await expect.poll(async () => ((await (await fetch(`${server.base}/api/state`)).json()) as LiveState).brand).toEqual(expected);
    await page.getByTestId("dialog-close").click();
    await page.getByTestId("open-settings").click();
    await expect(page.getByTestId("settings-brand-name").inputValue()).resolves.toBe(expected.name);
    await expect(page.getByTestId("settings-brand-tagline").inputValue()).resolves.toBe(expected.tagline);

    const keys = await page.locator('[data-testid="settings-shortcuts"] .cr-settings-key').allInnerTexts();
    expect(keys.map((row) => row.replace(/\s+/g, " "))).toEqual([
      "→ / Espace Diapositive suivante (enchaîne l'élément suivant)",
      "← Diapositive précédente",
      "1 … 9 Aller à la diapositive n",
      "Échap Effacer (fond seul)",
      "B Noir",
      "L Logo",
      "D Dual-Look",
      "Ctrl / ⌘ + K Palette de commandes",
    ]);
    await page.close();
  });
});
