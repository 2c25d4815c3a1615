// The desktop host's own output windows (WebKitGTK): frame intervals of
// /output/main over a moving background with 1 and 3 windows open, and from a
// key pressed in the control room to the new text in an output window's DOM.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config bench/host/vitest.config.ts
//        (CORVELA_BENCH_SECONDS=10 CORVELA_BENCH_PRESSES=120)
//
// Both ends of a press are read on the shared wall clock (performance.timeOrigin
// + now()): the keydown in the control room, and a MutationObserver on the
// output page when its DOM first holds the new slide's first line.
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, it } from "vitest";
import { pause, shown, startHostSession, stateWhen, type HostSession } from "../../web/e2e-webkit/hostSession";

const seconds = Number(process.env.CORVELA_BENCH_SECONDS ?? 10);
const presses = Number(process.env.CORVELA_BENCH_PRESSES ?? 120);

let session: HostSession;

beforeAll(async () => {
  session = await startHostSession(1600, 940);
});

afterAll(async () => {
  await session?.stop();
});

const ascending = (values: number[]) => [...values].sort((a, b) => a - b);
const percentile = (sorted: number[], p: number) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
const figures = (values: number[]) => {
  const sorted = ascending(values);
  return `p50 ${percentile(sorted, 50).toFixed(1)} ms, p90 ${percentile(sorted, 90).toFixed(1)} ms, p99 ${percentile(sorted, 99).toFixed(1)} ms, max ${sorted.at(-1)!.toFixed(1)} ms (${sorted.length})`;
};

/** Opens `count` output windows on /output/main through the host's bridge; returns their handles. */
async function openOutputs(count: number): Promise<string[]> {
  const { driver } = session;
  const room = await driver.getWindowHandle();
  const before = new Set(await driver.getAllWindowHandles());
  for (let i = 0; i < count; i++)
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.corvelaHost.invoke("window.create", { label: "bench-" + arguments[0], url: "/output/main", title: "Mesure " + arguments[0], width: 960, height: 540, decorations: false, background: "#000000" }).then(done, (e) => done(String(e)));`,
      i,
    );
  let handles: string[] = [];
  for (let tries = 0; tries < 100 && handles.length < count; tries++) {
    handles = (await driver.getAllWindowHandles()).filter((handle) => !before.has(handle));
    await pause(100);
  }
  for (const handle of handles) {
    await driver.switchTo().window(handle);
    await shown(driver, '[data-background="preset-animated"] canvas', 15_000);
  }
  await driver.switchTo().window(room);
  return handles;
}

it("measures the output windows", async () => {
  const { driver } = session;
  const room = await driver.getWindowHandle();
  const rows = await driver.findElements(By.css('[data-testid="library-row"]'));
  for (const row of rows) if (((await row.getAttribute("textContent")) ?? "").includes("Tu es la lumière")) await row.click();
  await (await shown(driver, '[data-testid="slide-card"]')).click();
  await stateWhen((state) => state.item?.title === "Tu es la lumière", "showing the song");

  const outputs = await openOutputs(3);
  for (const count of [1, 3]) {
    // The windows not measured are closed from the page side: only `count` draw.
    const measured = outputs.slice(0, count);
    for (const handle of outputs) {
      await driver.switchTo().window(handle);
      await driver.executeScript(
        // A new round ends the loop of the round before.
        `window.__frames = []; const keep = ${measured.includes(handle)}; const round = (window.__round = (window.__round || 0) + 1);
         const tick = (t) => { if (window.__round !== round) return; if (keep) window.__frames.push(t); requestAnimationFrame(tick); }; requestAnimationFrame(tick);`,
      );
    }
    await pause(seconds * 1000);
    const intervals: number[] = [];
    for (const handle of measured) {
      await driver.switchTo().window(handle);
      const frames = (await driver.executeScript("const f = window.__frames; window.__frames = []; return f;")) as number[];
      for (let i = 1; i < frames.length; i++) intervals.push(frames[i] - frames[i - 1]);
    }
    console.log(`${count} output window(s), moving background: frame interval ${figures(intervals)}, ${(intervals.length / seconds / count).toFixed(1)} frames/s per window`);
  }

  // Key → text, watched in the first output window.
  await driver.switchTo().window(outputs[0]);
  await driver.executeScript(
    // Only what is added counts: the leaving slide's layer goes some 0.55 s after the press,
    // into the next press's wait, and its removal is no new text.
    `window.__shown = []; let last = document.body.innerText;
     new MutationObserver((records) => { if (!records.some((r) => r.addedNodes.length > 0 || r.type === "characterData")) return;
       const now = document.body.innerText; if (now !== last) { last = now; window.__shown.push(performance.timeOrigin + performance.now()); } })
       .observe(document.body, { subtree: true, childList: true, characterData: true });`,
  );
  await driver.switchTo().window(room);
  await driver.executeScript(
    `window.__keys = []; window.addEventListener("keydown", () => window.__keys.push(performance.timeOrigin + performance.now()), true);`,
  );
  const body = await driver.findElement(By.css("body"));
  const latencies: number[] = [];
  const missed: string[] = [];
  for (let press = 0; press < presses; press++) {
    // Back to the slide just left, while it still fades out, it comes back in place:
    // no new text reaches the DOM to time. Turning round waits for it to be gone.
    if (press % 7 === 0) {
      await pause(1500);
      await driver.switchTo().window(outputs[0]);
      await driver.executeScript("window.__shown = [];");
      await driver.switchTo().window(room);
    }
    await body.sendKeys(press % 14 < 7 ? Key.ARROW_RIGHT : Key.ARROW_LEFT);
    const keyAt = ((await driver.executeScript("const k = window.__keys; window.__keys = []; return k;")) as number[])[0];
    await driver.switchTo().window(outputs[0]);
    let shownAt: number | undefined;
    for (let wait = 0; wait < 40 && shownAt === undefined; wait++) {
      shownAt = ((await driver.executeScript("const s = window.__shown; window.__shown = []; return s;")) as number[])[0];
      if (shownAt === undefined) await pause(50);
    }
    await driver.switchTo().window(room);
    // Lets the change settle (its transition ends) before the next key.
    await pause(400);
    if (keyAt !== undefined && shownAt !== undefined && shownAt > keyAt) latencies.push(shownAt - keyAt);
    else missed.push(`${keyAt ?? "no key"} → ${shownAt ?? "no text"}`);
  }
  if (process.env.CORVELA_BENCH_LIST) console.log(latencies.map((ms) => ms.toFixed(0)).join(" "));
  if (missed.length) console.log(`presses not measured: ${missed.length}, e.g. ${missed.slice(0, 3).join("; ")}`);
  console.log(`key in the control room → new text in an output window's DOM: ${figures(latencies)} of ${presses} presses`);
}, 600_000);
