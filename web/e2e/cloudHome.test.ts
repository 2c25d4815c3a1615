// The cloud home in Chromium, against a small stand-in for the hosted server:
// it serves the built pages with the cloud meta element in the entry page,
// answers every room path with that page, and answers room creation with a
// fixed room or, on demand, 429. Screenshots go to build/shots.
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { distDir, launchBrowser, repoRoot } from "./harness";

const shots = join(repoRoot, "build/shots");
const Room = { id: "testroom0001", keys: { control: "c_control-key-of-the-test-room", remote: "r_remote-key-of-the-test-room", view: "v_view-key-of-the-test-room" } };
const ControlAddress = `/r/${Room.id}/#k=${Room.keys.control}`;
const Desktop = { width: 1440, height: 900 };
const Phone = { width: 390, height: 844 };

const Types: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".webmanifest": "application/manifest+json",
};

/** What the stand-in does; each test sets what it needs. */
const hosted = { cloudMeta: true, rateLimited: false, answerDelayMs: 0, created: [] as unknown[] };

function entryPage(): string {
  const html = readFileSync(join(distDir, "index.html"), "utf8");
  return hosted.cloudMeta ? html.replace("</head>", '<meta name="corvela-mode" content="cloud" />\n</head>') : html;
}

function staticFile(path: string): string | null {
  const file = join(distDir, normalize(decodeURIComponent(path)).replace(/^(\.\.[/\\])+/, ""));
  try {
    return statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

let server: Server;
let base: string;
let browser: Browser;

beforeAll(async () => {
  server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://stand-in").pathname;
    if (request.method === "POST" && path === "/api/rooms") {
      let body = "";
      request.on("data", (chunk) => (body += chunk));
      request.on("end", () => {
        const { name } = JSON.parse(body) as { name: string };
        hosted.created.push({ name });
        setTimeout(() => {
          response.setHeader("content-type", "application/json");
          if (hosted.rateLimited) {
            response.statusCode = 429;
            response.end(JSON.stringify({ error: "Trop de créations" }));
          } else response.end(JSON.stringify({ ...Room, name }));
        }, hosted.answerDelayMs);
      });
      return;
    }
    if (path.startsWith("/api/") || path.startsWith("/ws") || path.startsWith("/media/")) {
      response.statusCode = 404;
      response.end();
      return;
    }
    const file = path === "/index.html" ? null : staticFile(path);
    response.setHeader("content-type", (file ? Types[extname(file)] : Types[".html"]) ?? "application/octet-stream");
    response.end(file ? readFileSync(file) : entryPage());
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await launchBrowser();
  mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await new Promise((resolve) => server?.close(resolve));
});

let context: BrowserContext;
let page: Page;

async function open(path: string, viewport = Desktop) {
  context = await browser.newContext({ viewport, serviceWorkers: "block" });
  page = await context.newPage();
  await page.goto(base + path);
}

beforeEach(() => {
  Object.assign(hosted, { cloudMeta: true, rateLimited: false, answerDelayMs: 0, created: [] });
});

afterEach(async () => {
  await context?.close();
});

const savedList = () => page.evaluate(() => JSON.parse(localStorage.getItem("corvela.rooms") ?? "[]") as { id: string; name: string; keys: Record<string, string> }[]);
const roomNames = () => page.locator('[data-testid="cloud-room"] .ch-room-name').allTextContents();

describe("cloud mode comes from the entry page's meta element", () => {
  it.each([
    [true, "cloud-home"],
    [false, "control-room"],
  ])("meta element %s → %s at the origin's root", async (cloudMeta, shown) => {
    hosted.cloudMeta = cloudMeta;
    await open("/");
    await page.waitForSelector(`[data-testid="${shown}"]`);
  });
});

describe("creating a room", () => {
  it("one room for a double press, then the control room of the new room; it is listed on return until forgotten", async () => {
    hosted.answerDelayMs = 400;
    await open("/");
    expect(await page.locator("text=Vos espaces sur ce navigateur").count()).toBe(0);
    await page.fill('[data-testid="cloud-room-name"]', "  Église du test  ");
    await page.locator('[data-testid="cloud-create"]').dblclick();
    await expect.poll(() => page.locator('[data-testid="cloud-create"]').isDisabled()).toBe(true);

    await page.waitForURL(base + ControlAddress);
    await page.waitForSelector('[data-testid="control-room"]');
    expect(hosted.created).toEqual([{ name: "Église du test" }]);
    expect(await savedList()).toMatchObject([{ id: Room.id, name: "Église du test", keys: Room.keys }]);

    await page.goto(base + "/");
    await page.reload();
    await page.waitForSelector('[data-testid="cloud-room"]');
    expect(await roomNames()).toEqual(["Église du test"]);
    expect(await page.locator('[data-testid="cloud-room-link"]').getAttribute("href")).toBe(ControlAddress);

    const forget = page.getByRole("button", { name: "Oublier Église du test" });
    const questions: string[] = [];
    page.once("dialog", (dialog) => (questions.push(dialog.message()), void dialog.dismiss()));
    await forget.click();
    expect(await roomNames()).toEqual(["Église du test"]);
    page.once("dialog", (dialog) => (questions.push(dialog.message()), void dialog.accept()));
    await forget.click();
    await page.waitForSelector("text=Vos espaces sur ce navigateur", { state: "detached" });
    expect(questions).toEqual(Array(2).fill("Retirer cet espace de ce navigateur ? Sans le lien de régie, vous ne pourrez plus l'ouvrir."));
    await page.reload();
    await page.waitForSelector('[data-testid="cloud-home"]');
    expect(await savedList()).toEqual([]);
    expect(await page.locator('[data-testid="cloud-room"]').count()).toBe(0);
  });

  it("a blank name creates « Mon église »; a refusal for too many rooms shows its message and the button comes back", async () => {
    hosted.rateLimited = true;
    await open("/");
    await page.fill('[data-testid="cloud-room-name"]', "   ");
    await page.click('[data-testid="cloud-create"]');
    await expect.poll(() => page.locator('[data-testid="cloud-error"]').textContent()).toBe("Trop d'espaces créés depuis cette connexion : réessayez dans une heure.");
    expect(await page.locator('[data-testid="cloud-create"]').isEnabled()).toBe(true);
    expect(hosted.created).toEqual([{ name: "Mon église" }]);
    expect(page.url()).toBe(base + "/");
    expect(await savedList()).toEqual([]);
  });
});

describe("a room address whose key does not open the control room", () => {
  it.each([
    ["a remote link on the control path", `/r/${Room.id}/#k=${Room.keys.remote}`],
    ["a view link on the control path", `/r/${Room.id}#k=${Room.keys.view}`],
    ["no key at all", `/r/${Room.id}/`],
  ])("%s shows the denied notice with the room id", async (_case, path) => {
    await open(path);
    const notice = page.locator('[data-testid="cloud-denied"]');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(
      `Ce lien n'ouvre pas la régie de l'espace ${Room.id} : c'est un lien de télécommande ou de sortie, ou bien il est incomplet. Demandez le lien de régie à la personne qui a créé l'espace.`,
    );
  });
});

describe("screenshots", () => {
  const seeded = [
    { id: "grace0000001", name: "Église de la Grâce", keys: { control: "c_1" }, savedAt: 3 },
    { id: "jeunes000002", name: "Culte des jeunes — grande salle du dimanche soir et retransmission", keys: { control: "c_2" }, savedAt: 2 },
    { id: "sansnom00003", name: "", keys: { control: "c_3" }, savedAt: 1 },
    { id: "telephone004", name: "Téléphone", keys: { remote: "r_4" }, savedAt: 4 },
  ];

  it.each([
    ["1440", Desktop],
    ["390", Phone],
  ])("empty, with saved rooms and denied at %s px", async (width, viewport) => {
    await open("/", viewport);
    await page.waitForSelector('[data-testid="cloud-home"]');
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(shots, `17-empty-${width}.png`), fullPage: true });

    await page.evaluate((rooms) => localStorage.setItem("corvela.rooms", JSON.stringify(rooms)), seeded);
    await page.reload();
    await page.waitForSelector('[data-testid="cloud-room"]');
    expect(await roomNames()).toEqual(["Église de la Grâce", "Culte des jeunes — grande salle du dimanche soir et retransmission", "Espace"]);
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(shots, `17-saved-${width}.png`), fullPage: true });

    await page.goto(`${base}/r/${Room.id}/#k=${Room.keys.remote}`);
    await page.waitForSelector('[data-testid="cloud-denied"]');
    await page.waitForTimeout(600);
    await page.screenshot({ path: join(shots, `17-denied-${width}.png`), fullPage: true });
    // The page fits the phone's width: nothing wider than the viewport.
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(viewport.width);
  });
});
