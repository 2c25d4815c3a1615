// The operator's flows in the desktop window's own engine: the host started
// by WebKitWebDriver, its control room in WebKitGTK against the host's real
// server. Screenshots go to build/shots/webkit/ to be looked at beside
// Chromium's.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import { zipSync } from "fflate";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { box, byTestId, gone, pageAnswers, pause, repoRoot, screenshot, serverState, shown, startHostSession, stateWhen, waitFor, type HostSession } from "./hostSession";

let session: HostSession;
let driver: WebDriver;

beforeAll(async () => {
  session = await startHostSession(1600, 940);
  driver = session.driver;
});

afterAll(async () => {
  await session?.stop();
});

// A failed flow leaves its picture, and no dialog in the way of the next one.
afterEach(async (context) => {
  if (context.task.result?.state !== "fail" || !driver) return;
  await screenshot(driver, `failed-${context.task.name.slice(0, 40).replace(/\W+/g, "-")}`).catch(() => undefined);
  console.log(`host and driver output so far:\n${session.output().split("\n").slice(-40).join("\n")}`);
  await driver.actions().sendKeys(Key.ESCAPE).perform().catch(() => undefined);
});

const click = async (id: string) => (await byTestId(driver, id)).click();
const noticeText = async () => (await shown(driver, '[data-testid="control-notice"]')).getText();
const closeDialog = async (dialog: string) => {
  await click("dialog-close");
  await gone(driver, `[data-testid="${dialog}"]`);
};
const chooseItem = async (title: string) => {
  const rows = await driver.findElements(By.css('[data-testid="library-row"]'));
  // textContent: the driver's visible text of a row can come back empty while it scrolls into view.
  for (const row of rows) {
    if (!((await row.getAttribute("textContent")) ?? "").includes(title)) continue;
    // The list scrolls inside its panel, where the driver does not scroll by itself.
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", row);
    return row.click();
  }
  throw new Error(`no library row ${title}`);
};

describe("the control room in the desktop window", () => {
  it("shows each tab, and the media tab takes an upload and a background while the page keeps answering", async () => {
    await screenshot(driver, "01-slides");
    await click("tab-bible");
    await shown(driver, '[data-testid="bible-book"]');
    await screenshot(driver, "02-bible");

    await click("tab-media");
    await shown(driver, '[data-testid="media-panel"]');
    // Seven moving tiles and the programme preview paint for a while: the page must stay alive.
    await pause(15_000);
    expect(await pageAnswers(driver)).toBeGreaterThan(0);
    expect(await driver.findElements(By.css('[data-testid="media-panel"] [data-background="preset-animated"] canvas'))).toHaveLength(7);

    const png = join(session.home, "vitrail.png");
    execFileSync("convert", ["-size", "1280x720", "gradient:#1e3a8a-#f97316", png]);
    await (await byTestId(driver, "media-file-input")).sendKeys(png);
    const tile = await shown(driver, '[data-testid="media-tile"] button.cr-media-tile-pick', 20_000);
    await tile.click();
    const withImage = await stateWhen((state) => state.background.type === "image", "has the uploaded image as background");
    expect(withImage.background.type === "image" && withImage.background.url).toMatch(/^\/media\//);
    await screenshot(driver, "03-media");

    // Back to a moving preset for the flows that follow.
    const presets = await driver.findElements(By.css('[data-testid="media-panel"] .cr-media-tile-pick'));
    await presets[0].click();
    await stateWhen((state) => state.background.type === "preset", "back on a moving preset");
    expect(await pageAnswers(driver)).toBeGreaterThan(0);
    await click("tab-slides");
  }, 90_000);

  it("sends a reference typed in the palette live", async () => {
    await driver.actions().keyDown(Key.CONTROL).sendKeys("k").keyUp(Key.CONTROL).perform();
    const input = await shown(driver, '[data-testid="palette-input"]');
    await input.sendKeys("Jn 3:16");
    await shown(driver, '[data-testid="palette-group-bible"] [data-testid="palette-entry"]');
    await screenshot(driver, "04-palette");
    await input.sendKeys(Key.ENTER);
    const live = await stateWhen((state) => JSON.stringify(state.program ?? "").includes("Jean 3:16"), "showing Jean 3:16");
    expect(live.program).not.toBeNull();
    await gone(driver, '[data-testid="palette"]');
  });

  it("pastes a song into a new item", async () => {
    await click("create-paste");
    const text = await shown(driver, '[data-testid="paste-text"]');
    // Typed line by line: the driver drops a "\n" inside a text, the Enter key makes the line break.
    const lines = ["Couplet 1", "Ta grâce me suffit", "Chaque jour", "", "Refrain", "Alléluia, alléluia", "Gloire à toi"];
    await text.sendKeys(...lines.flatMap((line, index) => (index === 0 ? [line] : [Key.ENTER, line])));
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="paste-card"]'))).length === 2, 10_000);
    await screenshot(driver, "05-paste");
    await click("paste-save");
    await gone(driver, '[data-testid="paste-dialog"]');
    expect(await noticeText()).toMatch(/créé · 2 diapositives$/);
    expect(await driver.findElements(By.css('[data-testid="slide-card"]'))).toHaveLength(2);
  });

  it("installs a Bible from the settings", async () => {
    const file = join(session.home, "Spanish1858Bible.xml");
    writeFileSync(file, gunzipSync(readFileSync(join(repoRoot, "testdata/bibles/beblia/Spanish1858Bible.xml.gz"))));
    await click("open-settings");
    await shown(driver, '[data-testid="bible-install"]');
    const code = await byTestId(driver, "bible-code");
    await code.clear();
    await code.sendKeys("RV58");
    await (await byTestId(driver, "bible-file")).sendKeys(file);
    const details = await shown(driver, '[data-testid="bible-row"][data-code="RV58"] .cr-bibles-details', 60_000);
    await driver.wait(async () => /\d[\d\s]* versets/.test((await details.getAttribute("textContent")) ?? ""), 60_000, "the installed Bible's verse count");
    await screenshot(driver, "06-settings-bible");
    await closeDialog("settings-dialog");
  }, 90_000);

  it("imports songs from several files and a zip, names the unreadable one, and sends a song found by its book and number live", async () => {
    const fixtures = join(repoRoot, "web/content/songs/fixtures");
    const chosen = ["a-toi-la-gloire.xml", "grand-dieu.sng"].map((name) => {
      const path = join(session.home, name);
      writeFileSync(path, readFileSync(join(fixtures, name)));
      return path;
    });
    const broken = join(session.home, "cassé.xml");
    writeFileSync(broken, "<song><properties><titles><title>Inachevé");
    const zip = join(session.home, "recueil.zip");
    writeFileSync(zip, zipSync({ "recueil/amazing-grace": readFileSync(join(fixtures, "amazing-grace")), "recueil/holy-holy-holy.cho": readFileSync(join(fixtures, "holy-holy-holy.cho")) }));
    await click("library-import");
    await shown(driver, '[data-testid="song-import"]');
    // Several files at once: one path per line.
    await (await byTestId(driver, "song-import-input")).sendKeys([...chosen, broken, zip].join("\n"));
    const counts = await shown(driver, '[data-testid="song-import-counts"]', 30_000);
    expect(await counts.getAttribute("textContent")).toBe("4 chants importés · 0 déjà présents · 1 illisibles");
    expect(await (await shown(driver, '[data-testid="song-import-failures"] li')).getAttribute("textContent")).toMatch(/^cassé\.xml : /);
    await screenshot(driver, "07-song-import");
    await click("song-import-close");
    await gone(driver, '[data-testid="song-import"]');

    const search = await byTestId(driver, "library-search");
    await search.sendKeys("JEM 123");
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="library-row"]'))).length === 1, 10_000, "one song for JEM 123");
    await chooseItem("Amazing Grace");
    await (await driver.findElements(By.css('[data-testid="slide-card-button"]')))[0].click();
    await stateWhen((state) => state.item?.title === "Amazing Grace" && state.program !== null, "showing the imported song");
    // Its chords give the band a key; two steps up reach every stage screen with the song.
    await shown(driver, '[data-testid="band-music"]');
    // Rows scrolled into view inside their panel leave the room where it is: the top bar stays on screen.
    expect(await driver.executeScript("return [document.querySelector('.cr-page').scrollTop, document.querySelector('.cr-topbar').getBoundingClientRect().top]")).toEqual([0, 0]);
    for (let step = 0; step < 2; step++) await (await driver.findElement(By.css('[aria-label="Transposition : plus"]'))).click();
    await stateWhen((state) => state.item?.music?.transpose === 2 && state.item.music.key === "G", "the song two semitones up");
    expect(await (await byTestId(driver, "band-key")).getAttribute("textContent")).toBe("Tonalité\u00a0: A");
    await screenshot(driver, "07-band");
    await search.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
  }, 90_000);

  it("opens the connect and the outputs dialogs, and a projection window that follows the show", async () => {
    await click("open-connect");
    // Drawn once the server has said its network addresses: the code names the phone's link.
    const code = await shown(driver, '[data-testid="connect-qr"][data-link]');
    expect(await code.getAttribute("data-link")).toMatch(/^http:\/\/[\d.]+:8080\/remote$/);
    await screenshot(driver, "07-connect");
    await closeDialog("connect-dialog");
    await click("open-outputs");
    await shown(driver, '[data-testid="outputs-dialog"]');
    await screenshot(driver, "08-outputs");
    await closeDialog("outputs-dialog");

    const room = await driver.getWindowHandle();
    await click("open-projection");
    const projection = await waitFor("the projection window", async () => (await driver.getAllWindowHandles()).find((handle) => handle !== room));
    await driver.switchTo().window(projection);
    await waitFor("the projection page", async () => (await driver.getCurrentUrl()).includes("/output/main"));
    await driver.switchTo().window(room);
    await chooseItem("Tu es la lumière");
    await (await shown(driver, '[data-testid="slide-card"]')).click();
    const sent = await stateWhen((state) => state.item?.title === "Tu es la lumière" && state.program !== null, "showing the song");
    const firstLine = sent.program!.text.lines[0];
    await driver.switchTo().window(projection);
    await waitFor(`« ${firstLine} » on the projection`, async () => (await driver.findElement(By.css("body")).getText()).includes(firstLine));
    await screenshot(driver, "09-projection");
    // Closed as the operator closes it: the flows after this one are the room's.
    await driver.close();
    await driver.switchTo().window(room);
  }, 60_000);

  it("exports the programme to PDF and a verse card, each saved where the operator finds it", async () => {
    const saved = join(session.home, "Documents/Corvela");
    await chooseItem("Jean 3:16-18");
    await click("item-export");
    await shown(driver, '[data-testid="verse-card-canvas"][data-drawn]');
    await click("verse-card-png");
    await waitFor("the card saved", async () => existsSync(saved) && readdirSync(saved).some((name) => name.endsWith(".png")));
    // The notice before it may still be on screen for a moment.
    await waitFor("the saved notice", async () => /^Enregistré dans ~\/Documents\/Corvela\/.+\.png/.test(await noticeText()));
    const pdfTab = (await driver.findElements(By.css('[data-testid="export-dialog"] [role="tab"]')))[1];
    await pdfTab.click();
    await click("export-pdf-item");
    await waitFor("the PDF saved", async () => readdirSync(saved).some((name) => name.endsWith(".pdf")));
    const pdf = readdirSync(saved).find((name) => name.endsWith(".pdf"))!;
    expect(readFileSync(join(saved, pdf)).subarray(0, 5).toString("latin1")).toBe("%PDF-");
    await screenshot(driver, "10-export-saved");
    await closeDialog("export-dialog");
  });

  it("lays the verse card out inside its dialog at 1600 × 940 and 1180 × 720", async () => {
    for (const [width, height] of [
      [1600, 940],
      [1180, 720],
    ]) {
      await driver.manage().window().setRect({ width, height });
      await waitFor("the window resized", async () => ((await driver.executeScript("return innerWidth")) as number) === width);
      await chooseItem("Jean 3:16-18");
      await click("item-export");
      for (const format of ["square", "story"]) {
        await click(`verse-card-format-${format}`);
        const canvas = await shown(driver, `[data-testid="verse-card-canvas"][data-drawn*="|${format}|"]`);
        const dialog = await box(await driver.findElement(By.css('[role="dialog"]')));
        const stage = await box(await driver.findElement(By.css(".ex-card-stage")));
        const card = await box(canvas);
        const inside = (outer: typeof card, inner: typeof card) =>
          inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5 && inner.y + inner.height <= outer.y + outer.height + 0.5;
        expect({ width, height, format, inDialog: inside(dialog, card), inStage: inside(stage, card), shown: card.height > 100 }).toEqual({
          width,
          height,
          format,
          inDialog: true,
          inStage: true,
          shown: true,
        });
        await screenshot(driver, `11-card-${width}x${height}-${format}`);
      }
      await closeDialog("export-dialog");
    }
    await driver.manage().window().setRect({ width: 1600, height: 940 });
  }, 60_000);

  const soakMinutes = Number(process.env.CORVELA_SOAK_MINUTES ?? 10);
  it(`changes slides for ${soakMinutes} minutes over a moving background in the programme preview and still answers`, async () => {
    await chooseItem("Tu es la lumière");
    await (await shown(driver, '[data-testid="slide-card"]')).click();
    await stateWhen((state) => state.item?.title === "Tu es la lumière", "showing the song");
    expect((await serverState()).background.type).toBe("preset");
    // A page the host had to reload would lose this mark.
    await driver.executeScript("window.__soak = true;");
    const reloaded = async () => !(await driver.executeScript("return window.__soak === true;"));
    const endAt = Date.now() + soakMinutes * 60_000;
    let changes = 0;
    let last = (await serverState()).updatedAt;
    while (Date.now() < endAt) {
      // Right through the song, then back to its start: every key a new live state.
      await driver.actions().sendKeys(changes % 16 < 8 ? Key.ARROW_RIGHT : Key.ARROW_LEFT).perform();
      changes++;
      await pause(700);
      if (changes % 50 === 0) {
        expect(await reloaded(), `reloaded after ${changes} keys:\n${session.output()}`).toBe(false);
        const state = await serverState();
        expect(state.updatedAt).toBeGreaterThan(last);
        last = state.updatedAt;
      }
    }
    expect(await pageAnswers(driver)).toBeGreaterThan(0);
    expect(await reloaded()).toBe(false);
    const { updatedAt: before, next } = await serverState();
    // Wherever the keys left the show: towards a slide that exists.
    await driver.actions().sendKeys(next ? Key.ARROW_RIGHT : Key.ARROW_LEFT).perform();
    await stateWhen((state) => state.updatedAt > before, "moved by the last key");
    await screenshot(driver, "12-after-soak");
  }, (soakMinutes + 2) * 60_000);

  it("ends the host and its server gently when the session closes the window", async () => {
    await session.quit();
    expect(session.output()).toContain("[corvela] server stopped: exit code 0\n");
  });
});
