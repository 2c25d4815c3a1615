// Components rendered by one "next" in the control room: the real
// ControlRoomPage in a bench page (renders-page/, built here with Vite, names
// kept, react-dom's profiling build) inside a <Profiler>, against the real server.
//
//   node bench/controlroom/renders.mjs [--presses 40]
//
// Each press clicks "Suivant" inside the page. A stand-in for React DevTools
// walks every committed tree and lists the components that rendered (a
// component that bailed out, such as a memoised row with the same props, is
// not counted). "In the press" is the commit the click flushed before the page
// could do anything else; "after" is what followed within 1.2 s (transitions
// ending, the program panel's 500 ms clock), shown apart.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import { ascending, launchBrowser, markedSong, numberOption, onReactCommit, openControlRoom, pasteSong, percentile, startServer } from "../common.mjs";

const presses = numberOption("presses", 40);

// Counts, per commit, the components that rendered, by name.
const countRenders = () => {
  const w = window;
  w.__renders = [];
  const PerformedWork = 1;
  // Function, class, forward-ref and simple memo components; a memo wrapper's inner function counts itself.
  const componentTags = new Set([0, 1, 11, 15]);
  const nameOf = (fiber) => {
    const type = fiber.type;
    return type?.displayName || type?.name || type?.render?.displayName || type?.render?.name || "(anonyme)";
  };
  const add = (out, fiber) => {
    const name = nameOf(fiber);
    out[name] = (out[name] ?? 0) + 1;
  };
  const mount = (fiber, out) => {
    if (componentTags.has(fiber.tag)) add(out, fiber);
    for (let child = fiber.child; child; child = child.sibling) mount(child, out);
  };
  const update = (next, prev, out) => {
    if (componentTags.has(next.tag) && (next.flags & PerformedWork) !== 0) add(out, next);
    // Children left as they were belong to a subtree React did not visit.
    if (next.child === prev.child) return;
    for (let child = next.child; child; child = child.sibling) {
      if (child.alternate) update(child, child.alternate, out);
      else mount(child, out);
    }
  };
  return (root) => {
    const current = root.current;
    const out = {};
    if (current.alternate) update(current, current.alternate, out);
    else mount(current, out);
    w.__renders.push({ at: performance.now(), out });
  };
};

const pageDir = join(import.meta.dirname, "renders-page");
const outDir = mkdtempSync(join(tmpdir(), "corvela-bench-renders-"));
await build({
  configFile: false,
  root: pageDir,
  base: "/",
  logLevel: "warn",
  plugins: [react()],
  resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] },
  build: { outDir, emptyOutDir: true, minify: false },
});

const server = await startServer(outDir);
const browser = await launchBrowser();
const total = (out) => Object.values(out).reduce((a, b) => a + b, 0);
const merge = (into, out) => {
  for (const [name, count] of Object.entries(out)) into[name] = (into[name] ?? 0) + count;
};
const listing = (out, per) =>
  Object.entries(out)
    .sort((a, b) => b[1] - a[1])
    .map(([name, count]) => `${name} ${(count / per).toFixed(count % per === 0 ? 0 : 2)}`)
    .join(", ");
try {
  await browser.newContext(); // warms the browser up
  const context = await browser.newContext({ viewport: { width: 1600, height: 940 } });
  await onReactCommit(context, countRenders);
  const control = await openControlRoom(context, server.base, "/index.html");
  // A playlist longer than the demo: two more songs of three slides after it.
  await pasteSong(control, markedSong("Chant A", 3, "A"));
  await pasteSong(control, markedSong("Chant B", 3, "B"));
  const rows = await control.locator('[data-testid="playlist-row"]').count();
  const libraryRows = await control.locator('[data-testid="library-row"]').count();
  // Live from the first entry's first slide.
  await control.locator('[data-testid="playlist-row"] .cr-row-main').first().click();
  await control.locator('[data-testid="slide-card-button"]').first().click();
  await control.waitForTimeout(1500);

  const within = { presses: 0, out: {} };
  const crossing = { presses: 0, out: {} };
  const after = {};
  const profiled = [];
  const counts = [];
  for (let n = 0; n < presses; n++) {
    const result = await control.evaluate(
      () =>
        new Promise((resolve) => {
          const w = window;
          const before = { item: document.querySelector('[data-testid="item-view"]')?.getAttribute("data-item-id"), renders: w.__renders.length, profiled: w.__profiled.length };
          const caption = document.querySelector('[data-testid="program-caption"]')?.textContent;
          document.querySelector('[data-testid="transport-next"]').click();
          // The commit the click flushed is in by the next task.
          setTimeout(() => {
            const press = w.__renders.slice(before.renders);
            const pressProfiled = w.__profiled.slice(before.profiled);
            const item = document.querySelector('[data-testid="item-view"]')?.getAttribute("data-item-id");
            const moved = document.querySelector('[data-testid="program-caption"]')?.textContent !== caption;
            const mark = w.__renders.length;
            setTimeout(() => resolve({ press, pressProfiled, crossed: item !== before.item, moved, later: w.__renders.slice(mark) }), 1200);
          }, 0);
        }),
    );
    if (!result.moved) {
      // The end of the playlist: back to its start.
      await control.locator('[data-testid="playlist-row"] .cr-row-main').first().click();
      await control.locator('[data-testid="slide-card-button"]').first().click();
      await control.waitForTimeout(1500);
      continue;
    }
    const out = {};
    for (const commit of result.press) merge(out, commit.out);
    const bucket = result.crossed ? crossing : within;
    bucket.presses += 1;
    merge(bucket.out, out);
    counts.push({ crossed: result.crossed, count: total(out), commits: result.press.length });
    for (const commit of result.later) merge(after, commit.out);
    profiled.push(...result.pressProfiled.map((commit) => commit.actualMs));
  }
  const measured = within.presses + crossing.presses;
  console.log(`${measured} nexts over a playlist of ${rows} rows, library of ${libraryRows} rows`);
  for (const [label, bucket, crossed] of [
    ["within an item", within, false],
    ["into the next item", crossing, true],
  ]) {
    if (bucket.presses === 0) continue;
    const mine = counts.filter((c) => c.crossed === crossed).map((c) => c.count);
    console.log(
      `${label} (${bucket.presses}): components rendered per next min ${Math.min(...mine)}, max ${Math.max(...mine)}, mean ${(total(bucket.out) / bucket.presses).toFixed(1)}; ` +
        `commits per next ${(counts.filter((c) => c.crossed === crossed).reduce((a, c) => a + c.commits, 0) / bucket.presses).toFixed(2)}`,
    );
    console.log(`  per next: ${listing(bucket.out, bucket.presses)}`);
  }
  console.log(`after the press, within 1.2 s, per next: ${(total(after) / measured).toFixed(1)} components (${listing(after, measured)})`);
  const ms = ascending(profiled);
  console.log(`Profiler actualDuration of the press's commit: median ${percentile(ms, 50).toFixed(2)} ms, max ${ms.at(-1).toFixed(2)} ms`);
} finally {
  await browser.close();
  server.stop();
  rmSync(outDir, { recursive: true, force: true });
}
