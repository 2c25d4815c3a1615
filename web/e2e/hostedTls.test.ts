// The hosted service over HTTPS that corvela-server speaks itself (--tls-cert,
// --tls-key), in Chromium. The pages are opened under a name that is not loopback
// (corvela.test, mapped to 127.0.0.1 by the browser), so that only TLS makes them a
// secure context: Web Crypto must be there to rebuild a room's links from its control
// key. Plain http on the service's port is sent on to https. Screenshots go to build/shots.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, BrowserContextOptions, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Phone, SeparatePages, repoRoot, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

const shots = join(repoRoot, "build/shots");
const Name = "corvela.test";

let certificateDir = "";
let server: RunningServer;
let browser: Browser;
let origin = "";
let pages: SeparatePages;

beforeAll(async () => {
  certificateDir = mkdtempSync(join(tmpdir(), "corvela-tls-"));
  const certificate = join(certificateDir, "cert.pem");
  const key = join(certificateDir, "key.pem");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", `/CN=${Name}`, "-addext", `subjectAltName=DNS:${Name}`, "-keyout", key, "-out", certificate], { stdio: "ignore" });
  ({ server, browser } = await startServerAndBrowser({
    server: { extraArgs: ["--hosted", "--allow-host", Name, "--tls-cert", certificate, "--tls-key", key] },
    browserArgs: ["--ignore-certificate-errors", `--host-resolver-rules=MAP ${Name} 127.0.0.1`],
  }));
  origin = `https://${Name}:${server.port}`;
  pages = new SeparatePages(browser);
  mkdirSync(shots, { recursive: true });
});

afterAll(async () => {
  await pages?.close();
  await stopServerAndBrowser({ server, browser });
  if (certificateDir) rmSync(certificateDir, { recursive: true, force: true });
});

const openPage = (address: string, options?: BrowserContextOptions) => pages.open(address, options);

async function remoteLinkOf(page: Page): Promise<string> {
  await page.click('[data-testid="open-connect"]');
  await page.waitForSelector('[data-testid="connect-qr"][data-link]');
  const link = (await page.locator('[data-testid="connect-dialog"] .cv-copy-text').first().textContent()) ?? "";
  await page.click('[data-testid="dialog-close"]');
  await page.waitForSelector('[role="dialog"]', { state: "detached" });
  return link;
}

describe("a hosted room over the server's own HTTPS", () => {
  let roomId = "";
  let controlKey = "";
  let remoteLink = "";

  it("plain http on the service's port lands on the https cloud home, a secure context with Web Crypto", async () => {
    const home = await openPage(`http://${Name}:${server.port}/`);
    await home.waitForSelector('[data-testid="cloud-home"]');
    expect(home.url()).toBe(`${origin}/`);
    expect(await home.evaluate(() => ({ secure: window.isSecureContext, subtle: typeof crypto.subtle?.importKey }))).toEqual({ secure: true, subtle: "function" });
  });

  it("a room made there runs its live link over wss and links its pages in https", async () => {
    const control = await openPage(`${origin}/`);
    const sockets: string[] = [];
    control.on("websocket", (socket) => sockets.push(socket.url()));
    await control.waitForSelector('[data-testid="cloud-home"]');
    await control.fill('[data-testid="cloud-room-name"]', "Église chiffrée");
    await control.click('[data-testid="cloud-create"]');
    await control.waitForURL(/\/r\/[a-z0-9]{12}\/#k=c_[A-Za-z0-9_-]{32}$/);
    const address = new URL(control.url());
    expect(address.origin).toBe(origin);
    roomId = address.pathname.split("/")[2];
    controlKey = address.hash.slice("#k=".length);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    expect(sockets).toContain(`wss://${Name}:${server.port}/ws?room=${roomId}`);

    remoteLink = await remoteLinkOf(control);
    expect(remoteLink).toMatch(new RegExp(`^${origin.replace(/\./g, "\\.")}/r/${roomId}/remote#k=r_[A-Za-z0-9_-]{32}$`));
    await control.click('[data-testid="open-connect"]');
    await control.waitForSelector('[data-testid="connect-qr"][data-link]');
    await control.waitForTimeout(400);
    await control.screenshot({ path: join(shots, "18-tls-connect.png") });
    await control.click('[data-testid="dialog-close"]');

    const phone = await openPage(remoteLink, Phone);
    await phone.waitForSelector('[data-testid="remote-page"][data-link="control"]');
    await phone.waitForTimeout(400);
    await phone.screenshot({ path: join(shots, "18-tls-remote.png") });
  });

  it("the control link alone, in another browser, rebuilds the remote link with Web Crypto", async () => {
    const other = await openPage(`${origin}/r/${roomId}/#k=${controlKey}`);
    await other.waitForSelector('[data-testid="control-room"][data-link="online"]');
    // The remote and view keys are derived on the page (HMAC-SHA-256), never sent by the server here.
    await other.waitForFunction((id) => (JSON.parse(localStorage.getItem("corvela.rooms") ?? "[]") as { id: string; keys: { view?: string } }[]).some((r) => r.id === id && r.keys.view), roomId);
    expect(await remoteLinkOf(other)).toBe(remoteLink);
  });
});
