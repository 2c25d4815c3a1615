// The hosted service in Chromium, against the real server in hosted mode: a
// room made on the cloud home, its control room, an output opened with the
// view link and a phone with the remote link, a key change that cuts the old
// links off, the saved list, and the denied page. Loopback http counts as a
// secure context, so Web Crypto works without TLS. Screenshots go to build/shots.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Browser, BrowserContextOptions, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Phone, SeparatePages, pasteSong, repoRoot, showSlide, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const shots = join(repoRoot, "build/shots");
const RoomName = "Église de l'essai";
const NewName = "Culte du soir";
const Tag = "Repère";

let server: RunningServer;
let browser: Browser;
let pages: SeparatePages;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser({ server: { extraArgs: ["--hosted"] } }));
  pages = new SeparatePages(browser);
  mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await pages?.close();
  await stopServerAndBrowser({ server, browser });
});

const openPage = (address: string, options?: BrowserContextOptions) => pages.open(address, options);

function showsText(page: Page, text: string) {
  return page.waitForFunction((t) => document.body.textContent!.includes(t), text, { timeout: 10_000 });
}

/** The link a dialog's copy field shows. */
const copyText = (page: Page, scope: string) => page.locator(`${scope} .cv-copy-text`).first().textContent();

async function closeDialog(page: Page) {
  await page.click('[data-testid="dialog-close"]');
  await page.waitForSelector('[role="dialog"]', { state: "detached" });
}

async function roomInfo(id: string, key: string): Promise<unknown> {
  const answer = await fetch(`${server.base}/api/r/${id}/info`, { headers: { authorization: `Bearer ${key}` } });
  expect(answer.status).toBe(200);
  return answer.json();
}

async function openCommand(path: string, key: string): Promise<number> {
  return (await fetch(server.base + path, { method: "POST", headers: { authorization: `Bearer ${key}` } })).status;
}

describe("a room from the cloud home to the phones", () => {
  let control: Page;
  let roomId = "";
  let controlKey = "";
  let viewLink = "";
  let remoteLink = "";
  let currentLinks: string[] = [];

  it("the cloud home creates the room and lands in its control room with the control key in the fragment", async () => {
    control = await openPage(server.base + "/");
    await control.waitForSelector('[data-testid="cloud-home"]');
    await control.fill('[data-testid="cloud-room-name"]', RoomName);
    await control.click('[data-testid="cloud-create"]');
    await control.waitForURL(/\/r\/[a-z0-9]{12}\/#k=c_[A-Za-z0-9_-]{32}$/);
    const address = new URL(control.url());
    roomId = address.pathname.split("/")[2];
    controlKey = address.hash.slice("#k=".length);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');

    // The server holds the room under that key, with its name.
    expect(await roomInfo(roomId, controlKey)).toEqual({ id: roomId, name: RoomName, gen: 0 });

    const song = ["Chant du test", ...[0, 1, 2, 3].map((n) => `${Tag} ${n} ·\nLigne ${n}`)].join("\n\n");
    await pasteSong(control, song);
    await showSlide(control, "Chant du test");
  });

  it("the outputs dialog gives the view link and the connect dialog the remote link; both follow the show", async () => {
    await control.click('[data-testid="open-outputs"]');
    viewLink = (await copyText(control, '[data-testid="outputs-card-main"]')) ?? "";
    await closeDialog(control);
    await control.click('[data-testid="open-connect"]');
    await control.waitForSelector('[data-testid="connect-qr"][data-link]');
    remoteLink = (await copyText(control, '[data-testid="connect-dialog"]')) ?? "";
    expect(await control.getAttribute('[data-testid="connect-qr"]', "data-link")).toBe(remoteLink);
    await closeDialog(control);
    expect(viewLink).toMatch(new RegExp(`^${server.base}/r/${roomId}/output/main#k=v_[A-Za-z0-9_-]{32}$`));
    expect(remoteLink).toMatch(new RegExp(`^${server.base}/r/${roomId}/remote#k=r_[A-Za-z0-9_-]{32}$`));

    const output = await openPage(viewLink, { viewport: { width: 1280, height: 720 }, serviceWorkers: "block" });
    await showsText(output, `${Tag} 0 ·`);
    const remote = await openPage(remoteLink, Phone);
    await remote.waitForSelector('[data-testid="remote-page"][data-link="control"]');
    await remote.getByTestId("remote-next").tap();
    await showsText(output, `${Tag} 1 ·`);
    await remote.getByTestId("remote-next").tap();
    await showsText(output, `${Tag} 2 ·`);

    // A key change in the settings cuts the open phone and output off at once.
    await control.click('[data-testid="open-settings"]');
    await control.waitForSelector('[data-testid="cloud-space"]');
    control.once("dialog", (dialog) => void dialog.accept());
    await control.click('[data-testid="cloud-rotate"]');
    await remote.waitForSelector('[data-testid="remote-denied"]');
    expect(await remote.getByTestId("remote-denied").textContent()).toBe("Lien de télécommande invalide ou révoqué : scannez à nouveau le QR Code affiché par la régie.");
    await output.waitForSelector(".output-denied");
    await control.waitForSelector('[data-testid="cloud-rotate"]:not([disabled])');
    // The name is the server's too.
    await control.fill('[data-testid="cloud-name"]', NewName);
    await control.click('[data-testid="cloud-rename"]');
    await expect.poll(async () => ((await roomInfo(roomId, controlKey)) as { name: string }).name).toBe(NewName);
    await closeDialog(control);

    // The old keys are refused on HTTP too; the new remote link drives the show.
    const oldRemoteKey = remoteLink.split("#k=")[1];
    expect(await openCommand(`/api/r/${roomId}/slide/prev`, oldRemoteKey)).toBe(401);
    await control.click('[data-testid="open-connect"]');
    await control.waitForSelector('[data-testid="connect-qr"][data-link]');
    const newRemoteLink = (await copyText(control, '[data-testid="connect-dialog"]')) ?? "";
    await closeDialog(control);
    expect(newRemoteLink).toMatch(new RegExp(`^${server.base}/r/${roomId}/remote#k=r_`));
    expect(newRemoteLink).not.toBe(remoteLink);
    const newRemote = await openPage(newRemoteLink, Phone);
    await newRemote.waitForSelector('[data-testid="remote-page"][data-link="control"]');
    await control.click('[data-testid="open-outputs"]');
    const newViewLink = (await copyText(control, '[data-testid="outputs-card-main"]')) ?? "";
    await closeDialog(control);
    expect(newViewLink).not.toBe(viewLink);
    const newOutput = await openPage(newViewLink, { viewport: { width: 1280, height: 720 }, serviceWorkers: "block" });
    await showsText(newOutput, `${Tag} 2 ·`);
    await newRemote.getByTestId("remote-prev").tap();
    await showsText(newOutput, `${Tag} 1 ·`);
    currentLinks = [newViewLink, newRemoteLink];
  });

  it("the cloud home lists the room and reopens its control room", async () => {
    await control.goto(server.base + "/");
    await control.waitForSelector('[data-testid="cloud-room"]');
    expect(await control.locator('[data-testid="cloud-room"] .ch-room-name').allTextContents()).toEqual([NewName]);
    await control.waitForTimeout(400);
    await control.screenshot({ path: join(shots, "17-real-saved.png"), fullPage: true });
    await control.click('[data-testid="cloud-room-link"]');
    await control.waitForURL(`${server.base}/r/${roomId}/#k=${controlKey}`);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    await control.waitForSelector('[data-testid="playlist-row"]');
  });

  it("the control link alone, in another browser, rebuilds the current view and remote links from the server's generation", async () => {
    const other = await openPage(`${server.base}/r/${roomId}/#k=${controlKey}`);
    await other.waitForSelector('[data-testid="control-room"][data-link="online"]');
    await other.waitForFunction((id) => (JSON.parse(localStorage.getItem("corvela.rooms") ?? "[]") as { id: string; keys: { view?: string } }[]).some((r) => r.id === id && r.keys.view), roomId);
    await other.click('[data-testid="open-outputs"]');
    const view = await copyText(other, '[data-testid="outputs-card-main"]');
    await closeDialog(other);
    await other.click('[data-testid="open-connect"]');
    await other.waitForSelector('[data-testid="connect-qr"][data-link]');
    expect([view, await copyText(other, '[data-testid="connect-dialog"]')]).toEqual(currentLinks);
  });

  it("a remote link on the control path shows the denied notice with the room id; a fresh browser has no saved rooms", async () => {
    const fresh = await openPage(server.base + "/");
    await fresh.waitForSelector('[data-testid="cloud-home"]');
    expect(await fresh.locator('[data-testid="cloud-room"]').count()).toBe(0);
    await fresh.waitForTimeout(400);
    await fresh.screenshot({ path: join(shots, "17-real-empty.png"), fullPage: true });

    const remoteKey = remoteLink.split("#k=")[1];
    const denied = await openPage(`${server.base}/r/${roomId}/#k=${remoteKey}`);
    const notice = denied.locator('[data-testid="cloud-denied"]');
    await notice.waitFor();
    expect(await notice.textContent()).toContain(roomId);
    await denied.waitForTimeout(400);
    await denied.screenshot({ path: join(shots, "17-real-denied.png"), fullPage: true });
  });
});
