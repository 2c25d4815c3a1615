// Foundation flows in Chromium against the real server: page routing, the
// live link between pages, the service worker, the local store and the
// common look.
import { rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildPages, distDir, launchBrowser, startServer, type RunningServer } from "./harness";

const fixtureDir = join(__dirname, "foundation-fixture");
const PageModules = ["ControlRoomPage", "OutputPage", "RemotePage", "CloudHomePage"];

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface ProbeView {
  message: string;
  status: string;
  updatedAt: number;
  received: number;
}

const probe = (page: Page) =>
  page.evaluate((): ProbeView => {
    const p = window.probe!;
    return { message: p.state.stage.message, status: p.status, updatedAt: p.state.updatedAt, received: p.received };
  });

async function probePage(context: BrowserContext, base: string, role: "control" | "output"): Promise<Page> {
  const page = await context.newPage();
  await page.goto(`${base}/index.html`);
  await page.waitForFunction(() => typeof window.startProbe === "function");
  await page.evaluate((r) => window.startProbe(r), role);
  return page;
}

async function until(page: Page, test: (p: ProbeView) => boolean, timeout = 8000): Promise<ProbeView> {
  const deadline = Date.now() + timeout;
  for (;;) {
    const view = await probe(page);
    if (test(view)) return view;
    if (Date.now() > deadline) throw new Error(`probe never reached the expected state: ${JSON.stringify(view)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

describe("routing of the built application", () => {
  let server: RunningServer;
  beforeAll(async () => {
    server = await startServer({ staticDir: distDir });
  });
  afterAll(async () => {
    await server?.stop();
  });

  it.each([
    ["/", "control", undefined, "ControlRoomPage"],
    ["//", "control", undefined, "ControlRoomPage"],
    ["/output/main", "output", "main", "OutputPage"],
    ["/output/stream/", "output", "stream", "OutputPage"],
    ["/output/lower-third", "output", "lower-third", "OutputPage"],
    ["/output/Main", "control", undefined, "ControlRoomPage"],
    ["/stage", "output", "stage", "OutputPage"],
    ["/remote", "remote", undefined, "RemotePage"],
    ["/r/abcdefghijkl/remote", "control", undefined, "ControlRoomPage"],
  ])("%s shows the %s page", async (path, pageName, kind, module) => {
    const context = await browser.newContext({ serviceWorkers: "block" });
    try {
      const page = await context.newPage();
      const loaded: string[] = [];
      page.on("request", (request) => {
        const name = /\/assets\/([A-Za-z]+)-[\w-]+\.js$/.exec(new URL(request.url()).pathname)?.[1];
        if (name && PageModules.includes(name)) loaded.push(name);
      });
      await page.goto(server.base + path);
      await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
      const shown = await page.evaluate(() => ({ page: document.documentElement.dataset.page, kind: document.documentElement.dataset.outputKind }));
      expect(shown).toEqual({ page: pageName, kind });
      expect(loaded).toEqual([module]);
    } finally {
      await context.close();
    }
  });
});

describe("live link", () => {
  let fixture: string;
  let server: RunningServer;
  beforeAll(async () => {
    fixture = await buildPages(fixtureDir, ["index.html", "ui.html"]);
    server = await startServer({ staticDir: fixture });
  }, 120_000);
  afterAll(async () => {
    await server?.stop();
    if (fixture) rmSync(fixture, { recursive: true, force: true });
  });

  it("pages of two browsers follow each other through the server, and an older stamp never wins", async () => {
    const [a, b, c] = await Promise.all([browser.newContext(), browser.newContext(), browser.newContext()]);
    try {
      const control = await probePage(a, server.base, "control");
      const output = await probePage(b, server.base, "output");
      await until(control, (p) => p.status === "online");
      await until(output, (p) => p.status === "online");

      const stamp = await control.evaluate(() => window.probe!.publish("Bonjour"));
      await until(output, (p) => p.message === "Bonjour" && p.updatedAt === stamp);

      const before = (await probe(output)).received;
      await control.evaluate((s) => window.probe!.publish("Plus ancien", s - 1000), stamp);
      const after = await until(output, (p) => p.received > before);
      expect(after).toMatchObject({ message: "Bonjour", updatedAt: stamp });

      // A page that opens later takes the server's greeting, older than its own start stamp.
      const late = await probePage(c, server.base, "output");
      await until(late, (p) => p.message === "Plus ancien" && p.updatedAt === stamp - 1000);
    } finally {
      await Promise.all([a.close(), b.close(), c.close()]);
    }
  });

  it("without the server sibling windows follow over the channel, and the link comes back by itself", async () => {
    const context = await browser.newContext();
    const elsewhere = await browser.newContext();
    try {
      const control = await probePage(context, server.base, "control");
      const output = await probePage(context, server.base, "output");
      await until(output, (p) => p.status === "online");
      await until(control, (p) => p.status === "online");

      await server.halt();
      await until(output, (p) => p.status === "local");
      const stamp = await control.evaluate(() => window.probe!.publish("Sans serveur"));
      await until(output, (p) => p.message === "Sans serveur" && p.updatedAt === stamp);

      await server.resume();
      await until(output, (p) => p.status === "online", 12_000);
      await until(control, (p) => p.status === "online", 12_000);
      // The restarted server learned the show from the control page's answer to its greeting.
      const fresh = await probePage(elsewhere, server.base, "output");
      await until(fresh, (p) => p.message === "Sans serveur" && p.updatedAt === stamp);
    } finally {
      await Promise.all([context.close(), elsewhere.close()]);
    }
  });

  it("the local store works in Chromium and a failed write rejects", async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${server.base}/index.html`);
      await page.waitForFunction(() => typeof window.store === "object");
      await page.evaluate(async () => {
        await window.store.putItem({ id: "i1", kind: "song", title: "Chant", slides: [], createdAt: 1, updatedAt: 1 });
        await window.store.putMedia({ id: "m1", name: "a.png", url: "/media/a.png", type: "image", createdAt: 10 });
        await window.store.putMedia({ id: "m2", name: "b.png", url: "/media/b.png", type: "image", createdAt: 20 });
        await window.store.putSetting("bible.prefs", { primary: "KJV", secondary: null, layout: "stacked" });
      });
      await page.reload();
      await page.waitForFunction(() => typeof window.store === "object");
      const read = await page.evaluate(async () => ({
        items: (await window.store.allItems()).map((i) => i.title),
        media: (await window.store.allMedia()).map((m) => m.id),
        prefs: await window.store.getSetting("bible.prefs", null),
        look: await window.store.getSetting("live.look", "absent"),
        failure: await window.store.putItem({ title: "sans id" } as never).then(
          () => "resolved",
          (e: DOMException) => e.name,
        ),
        count: await window.store.countItems(),
      }));
      expect(read).toEqual({ items: ["Chant"], media: ["m2", "m1"], prefs: { primary: "KJV", secondary: null, layout: "stacked" }, look: "absent", failure: "DataError", count: 1 });
    } finally {
      await context.close();
    }
  });

  it("the shared controls carry the common look with the bundled fonts", async () => {
    const context = await browser.newContext({ viewport: { width: 960, height: 420 } });
    try {
      const page = await context.newPage();
      const fontHosts = new Set<string>();
      page.on("request", (r) => r.url().endsWith(".woff2") && fontHosts.add(new URL(r.url()).origin));
      await page.goto(`${server.base}/ui.html`);
      await page.waitForSelector(".cv-button--primary");
      await page.evaluate(() => document.fonts.ready);
      const look = await page.evaluate(() => {
        const style = (selector: string) => getComputedStyle(document.querySelector(selector)!);
        return {
          fonts: ["Inter Variable", "Outfit Variable", "Fraunces Variable"].map((f) => document.fonts.check(`16px "${f}"`)),
          primary: style(".cv-button--primary").backgroundImage,
          radius: style(".cv-button--soft").borderRadius,
          disabled: style(".cv-button:disabled").opacity,
          label: [style(".cv-field-label").fontSize, style(".cv-field-label").textTransform, style(".cv-field-label").color],
          glass: style(".cv-glass").backdropFilter,
        };
      });
      expect(look.fonts).toEqual([true, true, true]);
      expect(look.primary).toContain("rgb(124, 92, 255)");
      expect(look).toMatchObject({ radius: "12px", disabled: "0.4", label: ["11px", "uppercase", "rgb(123, 132, 154)"], glass: "blur(18px) saturate(1.4)" });
      expect([...fontHosts]).toEqual([server.base]);
      await page.screenshot({ path: join(tmpdir(), "corvela-ui-controls.png") });
    } finally {
      await context.close();
    }
  });
});

describe("service worker", () => {
  let server: RunningServer;
  beforeAll(async () => {
    server = await startServer({ staticDir: distDir });
  });
  afterAll(async () => {
    await server?.stop();
  });

  it("after one online load the application starts offline, while /api/ still goes to the network", async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`${server.base}/`);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15_000 });

      const api = await page.goto(`${server.base}/api/state`);
      expect(api?.fromServiceWorker()).toBe(false);
      expect(typeof JSON.parse(await api!.text()).updatedAt).toBe("number");

      const cached = await page.goto(`${server.base}/output/stage`);
      expect(cached?.fromServiceWorker()).toBe(true);

      await server.halt();
      await page.goto(`${server.base}/remote`);
      await page.waitForFunction(() => (document.getElementById("root")?.childElementCount ?? 0) > 0);
      expect(await page.evaluate(() => document.documentElement.dataset.page)).toBe("remote");
      await expect(page.goto(`${server.base}/api/state`)).rejects.toThrow();
    } finally {
      await context.close();
    }
  });
});
