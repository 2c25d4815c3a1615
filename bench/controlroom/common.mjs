// What the control room's measures share: the real server on a free loopback
// port over the built pages, Debian's Chromium, and a few figures.
//
// CORVELA_DIST points at another build of the pages (default dist/).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";

export const repoRoot = resolve(import.meta.dirname, "../..");
export const distDir = process.env.CORVELA_DIST ? resolve(process.env.CORVELA_DIST) : join(repoRoot, "dist");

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

/** corvela-server over `staticDir` with an empty data folder. */
export async function startServer(staticDir = distDir) {
  const dataDir = mkdtempSync(join(tmpdir(), "corvela-bench-"));
  const port = await freePort();
  const child = spawn(join(repoRoot, "build/server/corvela-server"), ["--port", String(port), "--bind", "127.0.0.1", "--static", staticDir, "--data", dataDir], { stdio: "ignore" });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(`${base}/api/info`)).ok) break;
    } catch {
      /* not yet listening */
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    base,
    stop: () => {
      child.kill("SIGTERM");
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-background-timer-throttling", "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"],
  });
}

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

/** Lyrics blocks with a unique marker each ("{tag} {number} ·", numbered from `first`), one slide per block. */
export function markedSong(title, blocks, tag, first = 0) {
  const parts = [title];
  for (let n = first; n < first + blocks; n++) parts.push(`${tag} ${n} ·\nLigne de la diapositive ${n}`);
  return parts.join("\n\n");
}

export function percentile(sorted, p) {
  if (sorted.length === 0) return Number.NaN;
  const at = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[at];
}

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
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
