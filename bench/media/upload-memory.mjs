// A large upload from the media tab, in headless Chromium against the real
// server: the page's memory while the file goes up, and the throughput.
//
//   node bench/media/upload-memory.mjs [--mb 200] [--runs 3] [--naive 0] [--curl 1] [--shot file.png]
//
// Memory is the resident size of the browser's renderer processes (read from
// /proc) and the page's JS heap, sampled every 25 ms; each is given above its
// idle level, measured with the media tab open before the upload. --naive 1
// also sends the same file the wrong way (read into an ArrayBuffer first), to
// show what the measure sees when a file is held in page memory. --curl 1 also
// sends the file with curl, the server's own pace without a browser.
// CORVELA_DIST points at another build of the pages (default dist/).
import { execFile } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { launchBrowser, numberOption, openControlRoom, option, pause, startServer } from "../common.mjs";

const megabytes = numberOption("mb", 200);
const runs = numberOption("runs", 3);
const naive = option("naive", "0") !== "0";
const shot = option("shot", null);
const withCurl = option("curl", "1") !== "0";
const MB = 2 ** 20;

/** A file of `size` MB that the server takes as an MP4 (it checks the first box only). */
function makeLoop(folder, size) {
  const path = join(folder, "boucle.mp4");
  const fd = openSync(path, "w");
  const head = Buffer.alloc(MB);
  head.writeUInt32BE(24, 0);
  head.write("ftypisom", 4, "latin1");
  writeSync(fd, head);
  const block = Buffer.alloc(MB, 0x11);
  for (let i = 1; i < size; i++) writeSync(fd, block);
  closeSync(fd);
  return path;
}

function residentMb(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m);
    return line ? Number(line[1]) / 1024 : 0;
  } catch {
    return 0; // the process ended between listing and reading
  }
}

/** Samples renderer memory and the page heap until `done` settles; returns the peaks and the time taken. */
async function watch(browserCdp, pageCdp, done) {
  let finished = false;
  const peaks = { renderer: 0, heap: 0 };
  const started = performance.now();
  const ending = done.finally(() => (finished = true));
  while (!finished) {
    try {
      const { processInfo } = await browserCdp.send("SystemInfo.getProcessInfo");
      const renderer = processInfo.filter((p) => p.type === "renderer").reduce((sum, p) => sum + residentMb(p.id), 0);
      peaks.renderer = Math.max(peaks.renderer, renderer);
      const { usedSize } = await pageCdp.send("Runtime.getHeapUsage");
      peaks.heap = Math.max(peaks.heap, usedSize / MB);
    } catch {
      break; // the page crashed: keep the peaks seen so far
    }
    await pause(25);
  }
  await ending;
  return { ...peaks, seconds: (performance.now() - started) / 1000 };
}

async function idleLevel(browserCdp, pageCdp) {
  await pageCdp.send("HeapProfiler.collectGarbage");
  return watch(browserCdp, pageCdp, pause(1000));
}

const folder = mkdtempSync(join(tmpdir(), "corvela-upload-"));
const server = await startServer();
const browser = await launchBrowser();
try {
  const file = makeLoop(folder, megabytes);
  const page = await openControlRoom(browser, server.base);
  await page.click('[data-testid="tab-media"]');
  await page.waitForSelector('[data-testid="media-panel"]');
  const browserCdp = await browser.newBrowserCDPSession();
  const pageCdp = await page.context().newCDPSession(page);
  await page.waitForTimeout(2000);

  console.log(`upload of ${megabytes} MB through the media tab (${runs} runs)`);
  for (let run = 1; run <= runs; run++) {
    const idle = await idleLevel(browserCdp, pageCdp);
    await page.setInputFiles('[data-testid="media-file-input"]', file);
    const done = page.waitForSelector('[data-testid="media-import"][data-busy="false"]', { timeout: 600_000 });
    if (shot && run === 1) {
      page
        .waitForFunction(() => Number(document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow")) > 0.4 * Number(document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuemax")), null, { polling: 20 })
        .then(() => page.screenshot({ path: shot }))
        .catch(() => {});
    }
    const peak = await watch(browserCdp, pageCdp, done);
    const recorded = await page.locator('[data-testid="media-tile"]').count();
    console.log(
      `  run ${run}: ${(megabytes / peak.seconds).toFixed(0)} MB/s (${peak.seconds.toFixed(2)} s), ` +
        `renderer RSS +${(peak.renderer - idle.renderer).toFixed(1)} MB over idle ${idle.renderer.toFixed(0)} MB, ` +
        `JS heap +${(peak.heap - idle.heap).toFixed(1)} MB over idle ${idle.heap.toFixed(1)} MB, tiles ${recorded}`,
    );
  }

  if (withCurl) {
    const { stdout } = await promisify(execFile)("curl", ["-s", "-o", "/dev/null", "-w", "%{http_code} %{time_total}", "-H", "content-type: video/mp4", "--data-binary", `@${file}`, `${server.base}/api/media`]);
    const [status, seconds] = stdout.split(" ").map(Number);
    console.log(`  curl, same file, no browser: ${(megabytes / seconds).toFixed(0)} MB/s (${seconds.toFixed(2)} s, status ${status})`);
  }

  if (naive) {
    const idle = await idleLevel(browserCdp, pageCdp);
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.type = "file";
      input.id = "bench-naive";
      document.body.append(input);
    });
    await page.setInputFiles("#bench-naive", file);
    const sent = page.evaluate(async (url) => {
      const chosen = document.querySelector("#bench-naive").files[0];
      const bytes = await chosen.arrayBuffer();
      const answer = await fetch(url, { method: "POST", headers: { "content-type": chosen.type }, body: bytes });
      return answer.status;
    }, `${server.base}/api/media`);
    // The page may not survive holding the whole file; the peak seen until then still tells.
    const outcome = sent.then((status) => `status ${status}`, (error) => `failed: ${String(error.message).split("\n")[0]}`);
    const peak = await watch(browserCdp, pageCdp, outcome);
    console.log(
      `  for comparison, read into memory first, over ${peak.seconds.toFixed(2)} s: ` +
        `renderer RSS +${(peak.renderer - idle.renderer).toFixed(1)} MB, JS heap +${(peak.heap - idle.heap).toFixed(1)} MB (${await outcome})`,
    );
    const alive = await fetch(`${server.base}/api/info`, { signal: AbortSignal.timeout(5000) }).then(
      (answer) => `status ${answer.status}`,
      (error) => `no answer (${error.cause?.code ?? error.name})`,
    );
    console.log(`  the server afterwards: ${alive}`);
  }
} finally {
  await browser.close();
  server.stop();
  rmSync(folder, { recursive: true, force: true });
}
