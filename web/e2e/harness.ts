// Shared pieces of the browser flows: the real corvela-server on a free
// loopback port with the built pages, and Debian's Chromium.
import { spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync, existsSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { createServer, type AddressInfo, type Socket } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Dialog, type Page } from "playwright-core";
import { build } from "vite";
import type { LiveState } from "../live/state";

export const repoRoot = resolve(__dirname, "../..");
// CORVELA_SERVER points the flows at another build of the server.
export const serverBinary = process.env.CORVELA_SERVER ? resolve(process.env.CORVELA_SERVER) : join(repoRoot, "build/server/corvela-server");
// CORVELA_DIST points the flows at another build of the pages (one per developer
// when several build at once).
export const distDir = process.env.CORVELA_DIST ? resolve(process.env.CORVELA_DIST) : join(repoRoot, "dist");

export async function freePort(): Promise<number> {
  return new Promise((res, rej) => {
    const s = createServer();
    s.once("error", rej);
    s.listen(0, "127.0.0.1", () => {
      const addr = s.address();
      const port = typeof addr === "object" && addr ? addr.port : 0;
      s.close(() => res(port));
    });
  });
}

export interface RunningServer {
  port: number;
  base: string;
  dataDir: string;
  process: () => ChildProcess | null;
  output: () => string;
  /** Ends the process but keeps the port and data folder, as after a crash. */
  halt: () => Promise<void>;
  /** Starts the process again on the same port with the same data folder. */
  resume: () => Promise<void>;
  /** Ends the process and removes the data folder. */
  stop: () => Promise<void>;
}

export interface ServerOptions {
  staticDir?: string;
  extraArgs?: string[];
}

export async function startServer(opts: ServerOptions = {}): Promise<RunningServer> {
  if (!existsSync(serverBinary)) throw new Error(`server not built: ${serverBinary}`);
  const dataDir = mkdtempSync(join(tmpdir(), "corvela-e2e-"));
  const port = await freePort();
  const args = ["--port", String(port), "--bind", "127.0.0.1", "--static", opts.staticDir ?? distDir, "--data", dataDir, ...(opts.extraArgs ?? [])];
  const base = `${args.includes("--tls-cert") ? "https" : "http"}://127.0.0.1:${port}`;
  let child: ChildProcess | null = null;
  let log = "";

  const resume = async () => {
    const proc = spawn(serverBinary, args, { stdio: ["ignore", "pipe", "pipe"] });
    child = proc;
    // The server says one line once it listens, in HTTP or HTTPS alike.
    let printed = "";
    proc.stdout?.on("data", (d) => {
      printed += d;
      log += d;
    });
    proc.stderr?.on("data", (d) => (log += d));
    const deadline = Date.now() + 10_000;
    for (;;) {
      if (proc.exitCode !== null) throw new Error(`server exited early (${proc.exitCode}): ${log}`);
      if (printed.includes("à l'écoute sur")) return;
      if (Date.now() > deadline) {
        proc.kill("SIGKILL");
        throw new Error(`server did not answer on ${base}: ${log}`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const halt = async () => {
    const proc = child;
    child = null;
    if (!proc || proc.exitCode !== null) return;
    const gone = new Promise((r) => proc.once("exit", r));
    proc.kill("SIGTERM");
    await Promise.race([gone, new Promise((r) => setTimeout(r, 3000))]);
    if (proc.exitCode === null) proc.kill("SIGKILL");
  };

  await resume();
  return {
    port,
    base,
    dataDir,
    process: () => child,
    output: () => log,
    halt,
    resume,
    stop: async () => {
      await halt();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser(extraArgs: string[] = []): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-gpu", ...extraArgs],
  });
}

export interface ServerAndBrowser {
  server: RunningServer;
  browser: Browser;
}

/** The server and Chromium a file's flows share; a browser that fails to start takes the server down with it. */
export async function startServerAndBrowser(opts: { server?: ServerOptions; browserArgs?: string[] } = {}): Promise<ServerAndBrowser> {
  const server = await startServer(opts.server);
  try {
    return { server, browser: await launchBrowser(opts.browserArgs) };
  } catch (error) {
    await server.stop();
    throw error;
  }
}

/** Ends what `startServerAndBrowser` started, or whatever part of it did start. */
export async function stopServerAndBrowser({ server, browser }: Partial<ServerAndBrowser>): Promise<void> {
  await browser?.close();
  await server?.stop();
}

/** A page on the server's origin that says hello as the control room over the relay and publishes live states. */
export interface StandInControl {
  publish(state: LiveState): Promise<void>;
  /** Publishes, then waits until the server keeps the state: a page that connects next is greeted with it. */
  publishKept(state: LiveState): Promise<void>;
}

export async function openStandInControl(browser: Browser, base: string): Promise<StandInControl> {
  const page = await browser.newPage();
  await page.goto(`${base}/api/info`);
  await page.evaluate(
    (url) =>
      new Promise<void>((resolve, reject) => {
        const socket = new WebSocket(url);
        (window as unknown as { controlSocket: WebSocket }).controlSocket = socket;
        socket.onopen = () => {
          socket.send(JSON.stringify({ type: "hello", role: "control" }));
          resolve();
        };
        socket.onerror = () => reject(new Error("control socket failed"));
      }),
    `${base.replace(/^http/, "ws")}/ws`,
  );
  const publish = (state: LiveState) =>
    page.evaluate((text) => (window as unknown as { controlSocket: WebSocket }).controlSocket.send(text), JSON.stringify({ type: "state", state }));
  return {
    publish,
    publishKept: async (state) => {
      await publish(state);
      const deadline = Date.now() + 10_000;
      while (((await (await fetch(`${base}/api/state`)).json()) as LiveState).updatedAt !== state.updatedAt) {
        if (Date.now() > deadline) throw new Error(`the server did not keep the state stamped ${state.updatedAt}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    },
  };
}

/** Saves a song through the control room's paste dialog, as an operator would; it lands at the end of the playlist. */
export async function pasteSong(control: Page, text: string): Promise<void> {
  await control.click('[data-testid="create-paste"]');
  await control.fill('[data-testid="paste-text"]', text);
  await control.click('[data-testid="paste-save"]');
  await control.waitForSelector('[data-testid="paste-dialog"]', { state: "detached" });
}

/** Answers the page's confirmation boxes in order, and keeps what they asked. */
export function answerDialogs(page: Page, answers: boolean[]): string[] {
  const asked: string[] = [];
  page.on("dialog", (dialog: Dialog) => {
    asked.push(dialog.message());
    void (answers.shift() ? dialog.accept() : dialog.dismiss());
  });
  return asked;
}

/** Puts slide `slide` of the first playlist entry titled `title` on air. */
export async function showSlide(control: Page, title: string, slide = 0): Promise<void> {
  await control.locator('[data-testid="playlist-row"]').filter({ hasText: title }).first().locator(".cr-row-main").click();
  await control.locator('[data-testid="slide-card-button"]').nth(slide).click();
}

/** A desktop browser and a phone, with no service worker to answer in the server's place. */
export const Desktop: BrowserContextOptions = { viewport: { width: 1440, height: 900 }, serviceWorkers: "block" };
export const Phone: BrowserContextOptions = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, serviceWorkers: "block" };

/** Pages each in a browser context of its own, as on other computers and phones; `close` ends them all. */
export class SeparatePages {
  private readonly contexts: BrowserContext[] = [];

  constructor(private readonly browser: Browser) {}

  async open(address: string, options: BrowserContextOptions = Desktop): Promise<Page> {
    const context = await this.browser.newContext(options);
    this.contexts.push(context);
    const page = await context.newPage();
    await page.goto(address);
    return page;
  }

  async close(): Promise<void> {
    for (const context of this.contexts) await context.close();
  }
}

/** Builds a small test page folder (its HTML entries beside their scripts) into a temp folder to serve. */
export async function buildPages(root: string, entries: string[]): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), "corvela-fixture-"));
  await build({
    configFile: false,
    root,
    base: "/",
    logLevel: "warn",
    plugins: [react()],
    build: { outDir, emptyOutDir: true, rollupOptions: { input: Object.fromEntries(entries.map((e) => [e.replace(/\.html$/, ""), join(root, e)])) } },
  });
  return outDir;
}

/** A socket server that refuses every page with close code 4401, counting attempts. */
export async function refusingServer(): Promise<{ port: number; attempts: () => number; close: () => Promise<void> }> {
  let attempts = 0;
  const upgraded = new Set<Socket>();
  const refuse = createHttpServer((_req, res) => res.writeHead(404).end());
  refuse.on("upgrade", (req, socket: Socket) => {
    attempts += 1;
    upgraded.add(socket);
    const accept = createHash("sha1").update(`${req.headers["sec-websocket-key"]}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest("base64");
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    // Close frame: FIN + opcode 8, two payload bytes holding the code.
    socket.write(Buffer.from([0x88, 0x02, 4401 >> 8, 4401 & 0xff]));
    socket.end();
  });
  await new Promise<void>((r) => refuse.listen(0, "127.0.0.1", r));
  return {
    port: (refuse.address() as AddressInfo).port,
    attempts: () => attempts,
    // Upgraded sockets leave the server's books; close() would wait on them.
    close: () => {
      for (const socket of upgraded) socket.destroy();
      return new Promise((r) => refuse.close(() => r()));
    },
  };
}
