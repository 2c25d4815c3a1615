// Long-run measure of the projection output: an animated preset under a
// running countdown, in headless Chromium against the real server.
//
//   npm run build && node bench/outputs/main-output.mjs [--minutes 5] [--sample 30]
//        [--slide countdown|song|none] [--hook 0] [--heap-diff 1]
//
// --heap-diff 1 also takes heap snapshots at start and end and lists what grew,
// by object kind, to tell the engine's compiled code from objects the page keeps.
// Prints the renderer's JS heap (after a forced collection) at start and end,
// React commits per second (counted through the devtools hook React calls on
// every commit) and layouts per second (the DevTools Performance metrics).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { heapCensus } from "../controlroom/common.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(`--${name}`);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const minutes = option("minutes", 5);
const sampleSeconds = option("sample", 30);
const slideArg = args.includes("--slide") ? args[args.indexOf("--slide") + 1] : "countdown";
const withHook = option("hook", 1) !== 0;
const heapDiff = option("heap-diff", 0) !== 0;

const repoRoot = resolve(import.meta.dirname, "../..");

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

async function startServer() {
  const dataDir = mkdtempSync(join(tmpdir(), "corvela-bench-"));
  const port = await freePort();
  const child = spawn(join(repoRoot, "build/server/corvela-server"), ["--port", String(port), "--bind", "127.0.0.1", "--static", join(repoRoot, "dist"), "--data", dataDir], { stdio: "ignore" });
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

// Stands in for React DevTools so each commit can be counted without touching the page's code.
const countCommits = () => {
  window.__commits = 0;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    isDisabled: false,
    renderers: new Map(),
    inject: () => 1,
    checkDCE: () => {},
    onScheduleFiberRoot: () => {},
    onCommitFiberRoot: () => {
      window.__commits += 1;
    },
    onCommitFiberUnmount: () => {},
    onPostCommitFiberRoot: () => {},
  };
};

const slides = {
  countdown: { id: "cd", kind: "countdown", section: "countdown", label: "10:00", title: "Le culte commence dans", countdownSec: 600, text: { lines: [] } },
  song: { id: "s1", kind: "song", section: "verse", label: "Couplet 1", text: { lines: ["Tu es digne de louange", "Seigneur de toute la terre"] } },
};

const server = await startServer();
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: ["--disable-gpu", "--no-first-run"] });
try {
  const control = await browser.newPage();
  await control.goto(`${server.base}/api/info`);
  const now = Date.now();
  const state = {
    program: slides[slideArg] ?? null,
    next: null,
    programAt: now,
    blackout: false,
    logo: false,
    dualLook: true,
    transition: "fade",
    background: { type: "preset", id: "nebula" },
    item: { id: "i", title: "Accueil", slides: [] },
    index: 0,
    stage: { message: "", timer: { running: false, startedAt: null, elapsedMs: 0 } },
    brand: { name: "Corvela", tagline: "Bienvenue" },
    updatedAt: now,
  };
  await control.evaluate(
    ({ url, text }) =>
      new Promise((resolve) => {
        const socket = new WebSocket(url);
        socket.onopen = () => {
          socket.send(JSON.stringify({ type: "hello", role: "control" }));
          socket.send(text);
          resolve();
        };
        window.keep = socket;
      }),
    { url: `${server.base.replace(/^http/, "ws")}/ws`, text: JSON.stringify({ type: "state", state }) },
  );

  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  if (withHook) await page.addInitScript(countCommits);
  await page.goto(`${server.base}/output/main`);
  await page.waitForSelector('[data-background="preset-animated"] canvas');
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");

  const sample = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    const { metrics } = await cdp.send("Performance.getMetrics");
    const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    return {
      at: Date.now(),
      heapMB: metric("JSHeapUsedSize") / 2 ** 20,
      layouts: metric("LayoutCount"),
      styles: metric("RecalcStyleCount"),
      commits: await page.evaluate(() => window.__commits ?? 0),
      shown: await page.evaluate(() => document.querySelector(".countdown-number")?.textContent),
    };
  };

  await page.waitForTimeout(3000); // entrances and font loading out of the way
  const censusBefore = heapDiff ? await heapCensus(cdp) : null;
  const first = await sample();
  let previous = first;
  console.log(`start: heap ${first.heapMB.toFixed(2)} MB, countdown ${first.shown}`);
  const end = first.at + minutes * 60_000;
  while (Date.now() < end) {
    await page.waitForTimeout(Math.min(sampleSeconds * 1000, end - Date.now()));
    const current = await sample();
    const seconds = (current.at - previous.at) / 1000;
    console.log(
      `t+${Math.round((current.at - first.at) / 1000)}s heap ${current.heapMB.toFixed(2)} MB, ` +
        `commits/s ${((current.commits - previous.commits) / seconds).toFixed(2)}, ` +
        `layouts/s ${((current.layouts - previous.layouts) / seconds).toFixed(2)}, ` +
        `style recalcs/s ${((current.styles - previous.styles) / seconds).toFixed(2)}, countdown ${current.shown}`,
    );
    previous = current;
  }
  const seconds = (previous.at - first.at) / 1000;
  const growth = ((previous.heapMB - first.heapMB) / first.heapMB) * 100;
  console.log(
    `summary over ${seconds.toFixed(0)} s: heap ${first.heapMB.toFixed(2)} → ${previous.heapMB.toFixed(2)} MB (${growth >= 0 ? "+" : ""}${growth.toFixed(1)} %), ` +
      `commits/s ${((previous.commits - first.commits) / seconds).toFixed(2)}, layouts/s ${((previous.layouts - first.layouts) / seconds).toFixed(2)}`,
  );
  if (censusBefore) {
    const after = await heapCensus(cdp);
    const growth = [...after].map(([kind, { count, size }]) => {
      const before = censusBefore.get(kind) ?? { count: 0, size: 0 };
      return { kind, count: count - before.count, size: size - before.size };
    });
    growth.sort((a, b) => b.size - a.size);
    console.log("largest growth by kind (bytes, count):");
    for (const { kind, count, size } of growth.slice(0, 12)) console.log(`  ${size}\t${count}\t${kind}`);
  }
} finally {
  await browser.close();
  server.stop();
}
