// What the page measures share: the command line, the real server on a free
// loopback port over the built pages, Debian's Chromium, the control room as an
// operator drives it, the output pages' text watch, and a few figures.
//
// CORVELA_DIST points at another build of the pages (default dist/);
// CORVELA_SERVER at another server binary; CHROMIUM at another browser.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

export const repoRoot = resolve(import.meta.dirname, "..");
export const distDir = process.env.CORVELA_DIST ? resolve(process.env.CORVELA_DIST) : join(repoRoot, "dist");
export const serverBinary = process.env.CORVELA_SERVER ? resolve(process.env.CORVELA_SERVER) : join(repoRoot, "build/server/corvela-server");

// ---------------------------------------------------------------- command line

const argv = process.argv.slice(2);

/** The word after `--name` on the command line, else `fallback`. */
export function option(name, fallback) {
  const at = argv.indexOf(`--${name}`);
  return at >= 0 ? argv[at + 1] : fallback;
}

export const numberOption = (name, fallback) => Number(option(name, fallback));

/** Whether `--name` is on the command line. */
export const flag = (name) => argv.includes(`--${name}`);

export const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------- server and browser

async function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once("error", rej);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

/** corvela-server over `staticDir` with an empty data folder, once it answers. */
export async function startServer(staticDir = distDir) {
  const dataDir = mkdtempSync(join(tmpdir(), "corvela-bench-"));
  const port = await freePort();
  const child = spawn(serverBinary, ["--port", String(port), "--bind", "127.0.0.1", "--static", staticDir, "--data", dataDir], { stdio: "ignore" });
  const stop = () => {
    child.kill("SIGTERM");
    rmSync(dataDir, { recursive: true, force: true });
  };
  const base = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; tries++) {
    if (await fetch(`${base}/api/info`).then((answer) => answer.ok, () => false)) break;
    // A figure taken without the server would say nothing.
    if (child.exitCode !== null || tries >= 200) {
      stop();
      throw new Error(`corvela-server did not answer on ${base}`);
    }
    await pause(50);
  }
  return { base, stop };
}

/** What every measure's browser gets: no GPU, as on the machines these run on. */
export const PlainFlags = ["--disable-gpu", "--no-first-run"];
/** Pages in the background keep their timers and frames, so that several open at once are measured alike. */
export const UnthrottledFlags = [...PlainFlags, "--disable-background-networking", "--disable-component-update", "--disable-background-timer-throttling", "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"];

/** Debian's Chromium, headless. */
export function launchBrowser(args = UnthrottledFlags) {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args });
}

// ---------------------------------------------------------------- the control room

/** Opens the control room at `path` and waits until its store is seeded and greeted by the server. */
export async function openControlRoom(browser, base, path = "/", viewport = { width: 1600, height: 940 }) {
  const page = await browser.newPage({ viewport });
  await page.goto(`${base}${path}`);
  await page.waitForSelector('[data-testid="control-room"][data-link="online"]', { timeout: 20_000 });
  return page;
}

/**
 * Saves a song through the paste dialog, as an operator would; it lands at the
 * end of the playlist, selected.
 */
export async function pasteSong(page, text) {
  await page.click('[data-testid="create-paste"]');
  await page.fill('[data-testid="paste-text"]', text);
  await page.click('[data-testid="paste-save"]');
  await page.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });
}

/** Puts slide `slide` of the first playlist entry titled `title` on air. */
export async function showSlide(page, title, slide = 0) {
  await page.locator('[data-testid="playlist-row"]').filter({ hasText: title }).first().locator(".cr-row-main").click();
  await page.locator('[data-testid="slide-card-button"]').nth(slide).click();
}

/** Lyrics blocks with a unique marker each ("{tag} {number} ·", numbered from `first`), one slide per block. */
export function markedSong(title, blocks, tag, first = 0) {
  const parts = [title];
  for (let n = first; n < first + blocks; n++) parts.push(`${tag} ${n} ·\nLigne de la diapositive ${n}`);
  return parts.join("\n\n");
}

/**
 * Stands in for React DevTools on every page of `target` (a browser context or
 * a page), so that commits are seen without touching the pages' code. In the
 * page, `makeOnCommit()` runs once before React loads and returns what is
 * called with each committed root. Both are sent as source: they see only the
 * page's globals.
 */
export function onReactCommit(target, makeOnCommit) {
  const install = (makeOnCommit) => {
    const onCommit = makeOnCommit();
    window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
      supportsFiber: true,
      isDisabled: false,
      renderers: new Map(),
      inject: () => 1,
      checkDCE: () => {},
      onScheduleFiberRoot: () => {},
      onCommitFiberRoot: (_renderer, root) => onCommit(root),
      onCommitFiberUnmount: () => {},
      onPostCommitFiberRoot: () => {},
    };
  };
  return target.addInitScript(`(${install})(${makeOnCommit})`);
}

// ---------------------------------------------------------------- the relay and the output pages

/** A stand-in control page on the server's origin that says hello as the control room and publishes live states. */
export async function openControlSocket(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/api/info`);
  await page.evaluate(
    (url) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(url);
        window.controlSocket = socket;
        socket.onopen = () => {
          socket.send(JSON.stringify({ type: "hello", role: "control" }));
          resolve();
        };
        socket.onerror = () => reject(new Error("control socket failed"));
      }),
    `${base.replace(/^http/, "ws")}/ws`,
  );
  return page;
}

/** Sends a state and returns the wall-clock time (ms) just before sending. */
export function publish(control, state) {
  return control.evaluate((text) => {
    const at = performance.timeOrigin + performance.now();
    window.controlSocket.send(text);
    return at;
  }, JSON.stringify({ type: "state", state }));
}

/** A whole live state as the control room publishes it, `over` on top. */
export function liveState(over = {}) {
  const now = Date.now();
  return {
    program: null,
    next: null,
    programAt: now,
    blackout: false,
    logo: false,
    dualLook: true,
    transition: "fade",
    background: { type: "preset", id: "aurora" },
    item: { id: "i", title: "Culte", slides: [] },
    index: 0,
    stage: { message: "", timer: { running: false, startedAt: null, elapsedMs: 0 } },
    brand: { name: "Corvela", tagline: "Bienvenue" },
    updatedAt: now,
    ...over,
  };
}

/** A song slide of `lines`. */
export const song = (id, lines) => ({ id, kind: "song", section: "verse", label: "Couplet 1", text: { lines } });

/**
 * /output/main in a page of its own, watched: after `awaitText(page, text)`,
 * `textShownAt(page)` gives the wall-clock time (performance.timeOrigin +
 * now(), shared by every page of the browser) at which its DOM first held that text.
 */
export async function openWatchedOutput(browser, base) {
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`${base}/output/main`);
  await page.waitForSelector(".program-view");
  await page.evaluate(() => {
    const w = window;
    w.__wanted = null;
    w.__hit = null;
    const check = () => {
      if (w.__wanted !== null && w.__hit === null && document.body.textContent.includes(w.__wanted)) w.__hit = performance.timeOrigin + performance.now();
    };
    new MutationObserver(check).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  return page;
}

export const awaitText = (page, text) => page.evaluate((text) => ((window.__wanted = text), (window.__hit = null)), text);

/** `polling` as Playwright takes it: every animation frame unless a number of ms is given. */
export async function textShownAt(page, polling = "raf") {
  await page.waitForFunction(() => window.__hit !== null, undefined, { timeout: 10_000, polling });
  return page.evaluate(() => window.__hit);
}

// ---------------------------------------------------------------- figures

/** BENCH_CSS='…' adds a style to every page of `target` (a page or a context), to measure what a rule costs. */
export async function addBenchStyle(target) {
  if (!process.env.BENCH_CSS) return;
  await target.addInitScript((css) => document.addEventListener("DOMContentLoaded", () => document.head.append(Object.assign(document.createElement("style"), { textContent: css }))), process.env.BENCH_CSS);
}

/** Nearest-rank percentile of values sorted in ascending order. */
export function percentile(sorted, p) {
  if (sorted.length === 0) return Number.NaN;
  const at = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[at];
}

export const ascending = (values) => [...values].sort((a, b) => a - b);

export function summary(values) {
  const sorted = ascending(values);
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  const f = (v) => v.toFixed(2);
  return `n ${values.length}, p50 ${f(percentile(sorted, 50))} ms, p99 ${f(percentile(sorted, 99))} ms, max ${f(sorted.at(-1))} ms, mean ${f(mean)} ms`;
}

/** The JS heap in use after a forced collection, in MB. */
export async function heapAfterCollection(cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 2 ** 20;
}

/** Self size and count per object kind of one heap snapshot, after a forced collection. */
export async function heapCensus(cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  const chunks = [];
  const onChunk = (event) => chunks.push(event.chunk);
  cdp.on("HeapProfiler.addHeapSnapshotChunk", onChunk);
  await cdp.send("HeapProfiler.takeHeapSnapshot", { reportProgress: false });
  cdp.off("HeapProfiler.addHeapSnapshotChunk", onChunk);
  const snapshot = JSON.parse(chunks.join(""));
  const fields = snapshot.snapshot.meta.node_fields;
  const types = snapshot.snapshot.meta.node_types[0];
  const [typeAt, nameAt, sizeAt] = ["type", "name", "self_size"].map((f) => fields.indexOf(f));
  const census = new Map();
  for (let i = 0; i < snapshot.nodes.length; i += fields.length) {
    const kind = `${types[snapshot.nodes[i + typeAt]]}:${snapshot.strings[snapshot.nodes[i + nameAt]].slice(0, 50)}`;
    const entry = census.get(kind) ?? { count: 0, size: 0 };
    entry.count += 1;
    entry.size += snapshot.nodes[i + sizeAt];
    census.set(kind, entry);
  }
  return census;
}

/** The kinds that grew most from one census to the next, largest first. */
export function censusGrowth(before, after, top = 12) {
  const growth = [...after].map(([kind, { count, size }]) => {
    const was = before.get(kind) ?? { count: 0, size: 0 };
    return { kind, count: count - was.count, size: size - was.size };
  });
  growth.sort((a, b) => b.size - a.size);
  return growth.slice(0, top);
}

/** Prints the kinds that grew most, as the heap measures list them. */
export function printCensusGrowth(before, after) {
  console.log("largest growth by kind (bytes, count):");
  for (const { kind, count, size } of censusGrowth(before, after)) console.log(`  ${size}\t${count}\t${kind}`);
}
