// Drives an installed Corvela as an operator does, through Debian's
// WebKitWebDriver, to make a library or to read one back:
//
//   node packaging/library-check.mjs make   HOST SNAPSHOT VERSION
//   node packaging/library-check.mjs verify HOST SNAPSHOT
//
// `make` names the church, installs a Bible, pastes a song, uploads an image
// and makes it the background, checks the version the settings show, then writes what the web view's database holds
// to SNAPSHOT. `verify` starts the host again and fails unless the database
// holds the same. HOME and the XDG folders are the caller's: both runs must
// see the same data folder. The host takes port 8080, which must be free.
import { spawn } from "node:child_process";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { createConnection, createServer } from "node:net";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { Builder, By, Key, until } from "selenium-webdriver";

const [mode, host, snapshotFile, version] = process.argv.slice(2);
const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

const portAnswers = (port) =>
  new Promise((res) => {
    const socket = createConnection({ host: "127.0.0.1", port });
    socket.once("connect", () => (socket.destroy(), res(true)));
    socket.once("error", () => res(false));
  });

const freePort = () =>
  new Promise((res, rej) => {
    const server = createServer();
    server.once("error", rej);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });

async function waitFor(what, check, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await check().catch(() => false)) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await pause(200);
  }
}

// Keys of every store, the items' titles and the settings' values: what the library is.
const readDatabase = `
  const done = arguments[arguments.length - 1];
  const open = indexedDB.open("corvela");
  open.onerror = () => done("error: " + open.error);
  open.onsuccess = () => {
    const db = open.result;
    const names = [...db.objectStoreNames].sort();
    const tx = db.transaction(names);
    const out = {};
    let left = names.length;
    for (const name of names) {
      const whole = name === "items" || name === "settings";
      const request = whole ? tx.objectStore(name).getAll() : tx.objectStore(name).getAllKeys();
      const text = { items: (v) => v.id + " " + v.title, settings: (v) => JSON.stringify(v) }[name] ?? String;
      request.onsuccess = () => {
        out[name] = request.result.map(text).sort();
        if (--left === 0) { db.close(); done(JSON.stringify(out)); }
      };
    }
  };`;

async function session(work) {
  if (await portAnswers(8080)) throw new Error("port 8080 is in use: the host starts its server there");
  const port = await freePort();
  let log = "";
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { stdio: ["ignore", "pipe", "pipe"], detached: true });
  driverProcess.stdout.on("data", (d) => (log += d));
  driverProcess.stderr.on("data", (d) => (log += d));
  let driver;
  try {
    await waitFor("WebKitWebDriver", () => portAnswers(port), 10_000);
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "Corvela", "webkitgtk:browserOptions": { binary: host, args: ["--automation"] } })
      .build();
    await driver.wait(until.elementLocated(By.css('[data-testid="control-room"][data-link="online"]')), 60_000, "the control room never came online");
    return await work(driver);
  } catch (failure) {
    throw new Error(`${failure.message}\n${log.split("\n").slice(-30).join("\n")}`);
  } finally {
    await driver?.quit().catch(() => undefined);
    await waitFor("the host's server to stop", async () => !(await portAnswers(8080)), 15_000).finally(() => {
      try {
        process.kill(-driverProcess.pid, "SIGTERM");
      } catch {
        // already gone
      }
    });
  }
}

const byTestId = (driver, id) => driver.wait(until.elementLocated(By.css(`[data-testid="${id}"]`)), 20_000, `never shown: ${id}`);
const click = async (driver, id) => (await byTestId(driver, id)).click();
const closeDialog = async (driver, dialog) => {
  await click(driver, "dialog-close");
  await driver.wait(async () => (await driver.findElements(By.css(`[data-testid="${dialog}"]`))).length === 0, 10_000);
};

async function makeLibrary(driver) {
  const fresh = JSON.parse(await driver.executeAsyncScript(readDatabase));
  await click(driver, "open-settings");
  const shown = await (await byTestId(driver, "settings-version")).getText();
  if (shown !== `Corvela ${version}`) throw new Error(`the settings show "${shown}", not "Corvela ${version}"`);

  const name = await byTestId(driver, "settings-brand-name");
  await name.clear();
  await name.sendKeys("Église de la vérification");
  await click(driver, "settings-brand-save");

  const bible = join(process.env.HOME, "Spanish1858Bible.xml");
  writeFileSync(bible, gunzipSync(readFileSync(join(root, "testdata/bibles/beblia/Spanish1858Bible.xml.gz"))));
  const code = await byTestId(driver, "bible-code");
  await code.clear();
  await code.sendKeys("RV58");
  await (await byTestId(driver, "bible-file")).sendKeys(bible);
  const details = await driver.wait(until.elementLocated(By.css('[data-testid="bible-row"][data-code="RV58"] .cr-bibles-details')), 60_000);
  await driver.wait(async () => /\d[\d\s]* versets/.test((await details.getAttribute("textContent")) ?? ""), 60_000, "the installed Bible's verse count");
  await closeDialog(driver, "settings-dialog");

  await click(driver, "create-paste");
  const text = await byTestId(driver, "paste-text");
  const lines = ["Cantique de la vérification", "Ta grâce me suffit", "", "Refrain", "Alléluia"];
  await text.sendKeys(...lines.flatMap((line, index) => (index === 0 ? [line] : [Key.ENTER, line])));
  await driver.wait(async () => (await driver.findElements(By.css('[data-testid="paste-card"]'))).length === 2, 10_000, "the pasted song's two slides");
  await click(driver, "paste-save");
  await driver.wait(async () => (await driver.findElements(By.css('[data-testid="paste-dialog"]'))).length === 0, 10_000);

  await click(driver, "tab-media");
  const image = join(process.env.HOME, "vitrail.png");
  execFileSync("convert", ["-size", "640x360", "gradient:#1e3a8a-#f97316", image]);
  await (await byTestId(driver, "media-file-input")).sendKeys(image);
  const tile = await driver.wait(until.elementLocated(By.css('[data-testid="media-tile"] button.cr-media-tile-pick')), 30_000, "the uploaded image's tile");
  // Chosen as the background: the look the control room keeps in its settings.
  await tile.click();
  await driver.wait(async () => JSON.parse(await driver.executeAsyncScript(readDatabase)).settings.some((s) => s.includes("vérification") && s.includes("/media/")), 10_000, "the look saved with its brand and background");

  // The writes are committed once the page has shown them; read them back as they are stored.
  const library = JSON.parse(await driver.executeAsyncScript(readDatabase));
  if (library.items?.length !== fresh.items.length + 1) throw new Error(`no pasted song in ${JSON.stringify(library.items)}`);
  if (!library.bibles?.includes("RV58")) throw new Error(`no Bible RV58 in ${JSON.stringify(library.bibles)}`);
  if (!library.media?.length) throw new Error("no media in the library");
  return library;
}

if (mode === "make") {
  const library = await session(makeLibrary);
  writeFileSync(snapshotFile, JSON.stringify(library, null, 1));
  console.log(`library made: ${library.items.length} items, Bibles ${library.bibles.join(", ")}, ${library.media.length} media`);
} else if (mode === "verify") {
  const before = readFileSync(snapshotFile, "utf8");
  const after = JSON.stringify(await session((driver) => driver.executeAsyncScript(readDatabase).then(JSON.parse)), null, 1);
  if (after !== before) throw new Error(`the library changed:\nbefore ${before}\nafter ${after}`);
  console.log("library intact");
} else {
  console.error("usage: library-check.mjs make HOST SNAPSHOT VERSION | verify HOST SNAPSHOT");
  process.exit(2);
}
