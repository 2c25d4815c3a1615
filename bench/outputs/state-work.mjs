// Script time one /output/main page spends on each published state, from a
// CPU profile (CDP Profiler) taken around that state alone: states that change
// the slide, and states that change nothing this page shows (only `updatedAt`,
// or only the stage message).
//
//   npx vite build --sourcemap --outDir /tmp/dist-x --emptyOutDir
//   CORVELA_DIST=/tmp/dist-x node bench/outputs/state-work.mjs [--states 200] [--window 60] [--top 15]
//
// Each profile runs from just before the control socket sends to `--window` ms
// later (the render, the commit and the first frames of the transition), then
// the page is left to finish the transition. Script time is every sample with
// one of the build's scripts on its stack (what those call into the browser
// included, the measure's own scripts and pages sharing the process left out),
// and collection. With the build's source maps, time is told by source file:
// React, the animation library, the app's files.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { TraceMap, originalPositionFor } from "@jridgewell/trace-mapping";
import { distDir, launchBrowser, liveState, numberOption, openControlSocket, pause, publish, repoRoot, song, startServer, summary } from "../common.mjs";

const states = numberOption("states", 200);
const windowMs = numberOption("window", 60);
const top = numberOption("top", 15);

const maps = new Map();
for (const name of readdirSync(join(distDir, "assets"))) {
  if (name.endsWith(".js.map")) maps.set(name.slice(0, -4), new TraceMap(readFileSync(join(distDir, "assets", name), "utf8")));
}
if (maps.size === 0) console.log("(no source maps in the build: time is told by bundle, not by source file)");

/** Where a profiled frame comes from: its source file and function, through the build's source map. */
function origin(frame) {
  const file = frame.url.split("/").at(-1).split("?")[0];
  const map = maps.get(file);
  if (!map) return { source: file || "(native)", name: frame.functionName || "(anonyme)" };
  const at = originalPositionFor(map, { line: frame.lineNumber + 1, column: frame.columnNumber });
  const source = at.source ? relative(repoRoot, join(distDir, "assets", at.source)) : file;
  return { source, name: `${at.name ?? frame.functionName ?? "(anonyme)"} ${source.split("/").at(-1)}:${at.line}` };
}

function groupOf(source) {
  if (/node_modules\/(react-dom|scheduler|react)\//.test(source)) return "React";
  if (/node_modules\/(motion|framer-motion|motion-dom|motion-utils)\//.test(source)) return "animation library";
  if (source.startsWith("web/")) return source;
  if (source.startsWith("(")) return source;
  return "other";
}

/** Script ms of one profile, and ms per group and per function (self time). */
function readProfile(profile, byGroup, byFunction) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const parents = new Map();
  for (const node of profile.nodes) for (const child of node.children ?? []) parents.set(child, node.id);
  const fromPage = new Map();
  const isFromPage = (id) => {
    if (id === undefined) return false;
    if (!fromPage.has(id)) fromPage.set(id, /\/assets\/[^/]+\.js/.test(nodes.get(id).callFrame.url) || isFromPage(parents.get(id)));
    return fromPage.get(id);
  };
  let script = 0;
  for (let i = 0; i < profile.samples.length; i++) {
    const node = nodes.get(profile.samples[i]);
    const ms = (i + 1 < profile.timeDeltas.length ? profile.timeDeltas[i + 1] : 0) / 1000;
    const name = node.callFrame.functionName;
    if (name !== "(garbage collector)" && !isFromPage(node.id)) continue;
    script += ms;
    const { source, name: fn } = name === "(garbage collector)" ? { source: "(garbage collector)", name } : origin(node.callFrame);
    const group = groupOf(source);
    byGroup.set(group, (byGroup.get(group) ?? 0) + ms);
    byFunction.set(fn, (byFunction.get(fn) ?? 0) + ms);
  }
  return script;
}

const items = (lines) => ({ id: "i", title: "Chant", slides: Array.from({ length: 13 }, (_, n) => song(`item-${n}`, [`${lines} ${n}`, "Ligne de la diapositive"])) });

const server = await startServer();
const browser = await launchBrowser();
try {
  const control = await openControlSocket(browser, server.base);
  const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
  await page.goto(`${server.base}/output/main`);
  await page.waitForSelector(".program-view");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 50 });
  await pause(2000);

  const kinds = { slide: [], updatedAt: [], stage: [] };
  const groups = { slide: new Map(), updatedAt: new Map(), stage: new Map() };
  const functions = { slide: new Map(), updatedAt: new Map(), stage: new Map() };
  let held = liveState({ item: items("Repère") });

  const measure = async (kind, state, wanted) => {
    await cdp.send("Profiler.start");
    await publish(control, state);
    await pause(windowMs);
    const { profile } = await cdp.send("Profiler.stop");
    // Nothing watches the page during the window; it is read once after.
    if (wanted && !(await page.evaluate((text) => document.body.textContent.includes(text), wanted))) throw new Error(`"${wanted}" not shown within ${windowMs} ms`);
    kinds[kind].push(readProfile(profile, groups[kind], functions[kind]));
  };

  for (let n = 0; n < states; n++) {
    const wanted = `Repère ${n} ·`;
    held = { ...held, program: song(`s${n}`, [wanted, "Ligne de la diapositive"]), index: n % 13, programAt: Date.now(), updatedAt: Date.now() };
    await measure("slide", held, wanted);
    // The fade of the slide that left ends before the next state.
    await pause(650);
    if (n % 2 === 0) {
      held = { ...held, updatedAt: Date.now() + 1 };
      await measure("updatedAt", held, null);
    } else {
      held = { ...held, stage: { ...held.stage, message: `Message ${n}` }, updatedAt: Date.now() + 1 };
      await measure("stage", held, null);
    }
    await pause(100);
  }

  const labels = { slide: "a new slide", updatedAt: "only updatedAt", stage: "only the stage message" };
  for (const kind of Object.keys(kinds)) {
    const count = kinds[kind].length;
    console.log(`${labels[kind]}: script per state (${windowMs} ms window): ${summary(kinds[kind])}`);
    const ranked = (map) => [...map].sort((a, b) => b[1] - a[1]);
    console.log(`  by source, mean ms per state: ${ranked(groups[kind]).slice(0, 10).map(([g, ms]) => `${g} ${(ms / count).toFixed(2)}`).join(", ")}`);
    console.log(`  heaviest functions (self, mean ms per state):`);
    for (const [fn, ms] of ranked(functions[kind]).slice(0, top)) console.log(`    ${(ms / count).toFixed(3)}  ${fn}`);
  }
} finally {
  await browser.close();
  server.stop();
}
