// The paste dialog while the operator types into a 120-line song: the text is
// split again on every keystroke and the preview redrawn.
//
//   CORVELA_DIST=/tmp/dist-x node bench/controlroom/paste-split.mjs [--keys 80]
//
// Keys are real key events (Playwright's keyboard, through CDP) typed at the
// end of the text. Timed inside the page from the keydown's timestamp: to the
// first React commit after it (the text area, the split, the summary and the
// chips: the split runs in that render) and to the commit that put the typed
// text in the last preview card (the cards are drawn from a deferred value).
//
// BENCH_VERBOSE=1 prints every keystroke's commits; BENCH_CSS='…' adds a style
// sheet to the page (e.g. '* { backdrop-filter: none !important; }' to see what
// the blurred glass costs the frame in software rendering).
import { addBenchStyle, launchBrowser, numberOption, onReactCommit, openControlRoom, startServer, summary } from "../common.mjs";

const keys = numberOption("keys", 80);

/** The title, then 12 sections of a header and 8 lines with a blank line between: 120 lines. */
function longSong() {
  const lines = ["Le grand chant", ""];
  for (let s = 0; s < 12; s++) {
    lines.push(s % 2 === 0 ? `Couplet ${s / 2 + 1}` : `Refrain ${(s + 1) / 2}`);
    for (let l = 0; l < 8; l++) lines.push(`Ligne ${l + 1} de la section ${s + 1}, assez longue pour être vraie`);
    if (s < 11) lines.push("");
  }
  return lines.slice(0, 120).join("\n");
}

// Each keydown's timestamp, and each commit's time with the last preview card's text then.
const timeCommits = () => {
  const w = window;
  w.__commitTimes = [];
  w.__keyAt = [];
  window.addEventListener("keydown", (event) => w.__keyAt.push(event.timeStamp), true);
  return () => {
    const cards = document.querySelectorAll('[data-testid="paste-card"]');
    w.__commitTimes.push({ at: performance.now(), lastCard: cards.length > 0 ? cards[cards.length - 1].textContent : "" });
  };
};

const server = await startServer();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1600, height: 940 } });
  await onReactCommit(context, timeCommits);
  await addBenchStyle(context);
  const control = await openControlRoom(context, server.base);
  await control.click('[data-testid="create-paste"]');
  const text = longSong();
  await control.fill('[data-testid="paste-text"]', text);
  await control.waitForTimeout(500);
  const cards = await control.locator('[data-testid="paste-card"]').count();
  console.log(`${text.split("\n").length} lines, ${cards} preview cards, ${keys} keystrokes`);
  // The caret at the end of the text.
  await control.locator('[data-testid="paste-text"]').press("End");
  await control.evaluate(() => {
    const area = document.querySelector('[data-testid="paste-text"]');
    area.selectionStart = area.selectionEnd = area.value.length;
  });

  const typed = " et que ta gloire remplisse la terre";
  const first = [];
  const last = [];
  for (let k = 0; k < keys; k++) {
    const mark = await control.evaluate(() => ({ commits: window.__commitTimes.length, keys: window.__keyAt.length }));
    const key = typed[k % typed.length];
    await control.keyboard.press(key === " " ? "Space" : key);
    // Quiet: 150 ms without a commit.
    const times = await control.evaluate(
      (mark) =>
        new Promise((resolve) => {
          const w = window;
          const poll = () => {
            const seen = w.__commitTimes.length;
            setTimeout(() => {
              if (seen !== w.__commitTimes.length || w.__keyAt.length <= mark.keys) return poll();
              const area = document.querySelector('[data-testid="paste-text"]');
              resolve({ keyAt: w.__keyAt[mark.keys], commits: w.__commitTimes.slice(mark.commits), tail: area.value.replace(/\s/g, "").slice(-12) });
            }, 150);
          };
          poll();
        }),
      mark,
    );
    if (times.commits.length === 0) throw new Error("a keystroke committed nothing");
    first.push(times.commits[0].at - times.keyAt);
    // A space at the end of a line shows nothing new on the card (lines are trimmed): only letters count there.
    if (key !== " ") {
      const shown = times.commits.find((commit) => commit.lastCard.replace(/\s/g, "").includes(times.tail));
      if (!shown) throw new Error(`the preview never showed "${times.tail}"`);
      last.push(shown.at - times.keyAt);
      if (process.env.BENCH_VERBOSE) console.log(times.commits.map((c) => (c.at - times.keyAt).toFixed(1) + (c === shown ? "*" : "")).join(" "));
    }
  }
  if (process.env.BENCH_VERBOSE) console.log(last.map((v) => v.toFixed(1)).join(" "));
  const over = (values) => values.filter((v) => v > 1000 / 60).length;
  console.log(`keydown → first commit (split, text, summary): ${summary(first)}`);
  console.log(`keydown → typed letter in the preview card: ${summary(last)}`);
  console.log(`keystrokes over one frame (16.7 ms): first commit ${over(first)} of ${first.length}, preview ${over(last)} of ${last.length}`);
  const finalCards = await control.locator('[data-testid="paste-card"]').count();
  console.log(`preview cards at the end: ${finalCards}`);
} finally {
  await browser.close();
  server.stop();
}
