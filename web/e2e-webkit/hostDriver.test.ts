// The desktop host driven by Debian's WebKitWebDriver, as a test harness
// drives a browser: the host's own main window with the control room, the
// projection window it opens among the window handles, a screenshot (in
// build/shots), and at the end the host and its server gone, the server
// having stopped by itself. The host runs on a private Xvfb display with a
// private HOME; its server takes port 8080 as always, so nothing else may
// hold that port (under CTest the flow takes the lock corvela_port_8080).
import { spawn, type ChildProcess } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createConnection, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, By, until, type WebDriver } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { distDir, freePort, repoRoot, serverBinary } from "../e2e/harness";

const driverBinary = "/usr/bin/WebKitWebDriver";
// CORVELA_HOST points the flow at another build of the host.
const hostBinary = process.env.CORVELA_HOST ? resolve(process.env.CORVELA_HOST) : join(repoRoot, "build/host/corvela");
const shots = join(repoRoot, "build/shots");
const hostPort = 8080;

/** A program's output, kept for the assertions and for the failure messages. */
class Output {
  text = "";
  constructor(child: ChildProcess) {
    child.stdout?.on("data", (chunk) => (this.text += chunk));
    child.stderr?.on("data", (chunk) => (this.text += chunk));
  }
}

async function waitFor(what: string, check: () => boolean | Promise<boolean>, ms: number): Promise<void> {
  const deadline = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function portTaken(port: number): Promise<boolean> {
  return new Promise((res) => {
    const probe = createServer();
    probe.once("error", () => res(true));
    probe.listen(port, "127.0.0.1", () => probe.close(() => res(false)));
  });
}

function answers(port: number): Promise<boolean> {
  return new Promise((res) => {
    const socket = createConnection({ port, host: "127.0.0.1" });
    socket.once("connect", () => {
      socket.destroy();
      res(true);
    });
    socket.once("error", () => res(false));
  });
}

/** Processes whose program lies in `folder`: the host and its server, once copied there. */
function processesFrom(folder: string): string[] {
  const found: string[] = [];
  for (const pid of readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      if (readlinkSync(`/proc/${pid}/exe`).startsWith(folder + "/")) found.push(pid);
    } catch {
      /* gone, or not ours to read */
    }
  }
  return found;
}

/** A private X display: Xvfb picks a free number and writes it on the descriptor we give it. */
async function startXvfb(): Promise<{ display: string; process: ChildProcess }> {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const display = await new Promise<string>((res, rej) => {
    let digits = "";
    xvfb.stdio[3]?.on("data", (chunk) => {
      digits += chunk;
      if (digits.includes("\n")) res(":" + digits.trim());
    });
    xvfb.once("exit", (code) => rej(new Error(`Xvfb ended (${code})`)));
  });
  return { display, process: xvfb };
}

function pngSize(png: Buffer): [number, number] {
  expect(png.subarray(0, 8).toString("hex")).toBe("89504e470d0a1a0a");
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

const ready = existsSync(driverBinary) && existsSync(hostBinary) && existsSync(serverBinary);

describe.skipIf(!ready)("the desktop host under WebDriver", () => {
  let scratch: string;
  let app: string;
  let xvfb: ChildProcess | undefined;
  let driverProcess: ChildProcess | undefined;
  let driverOutput: Output;
  let driverPort: number;
  let driver: WebDriver | undefined;

  beforeAll(async () => {
    if (await portTaken(hostPort)) throw new Error(`port ${hostPort} is taken: the host's server needs it`);
    scratch = mkdtempSync(join(tmpdir(), "corvela-webdriver-"));
    // The host finds its server and pages beside itself, as in package/.
    app = join(scratch, "app");
    mkdirSync(app);
    cpSync(hostBinary, join(app, "corvela"));
    cpSync(serverBinary, join(app, "corvela-server"));
    cpSync(distDir, join(app, "web"), { recursive: true });
    const home = join(scratch, "home");
    const started = await startXvfb();
    xvfb = started.process;
    driverPort = await freePort();
    // The driver starts the host itself, with this environment and the arguments of the capabilities.
    driverProcess = spawn(driverBinary, [`--port=${driverPort}`], {
      env: {
        ...process.env,
        DISPLAY: started.display,
        // No GDK_SCALE: with it set, even to 1, the driver's screenshots fail.
        GDK_BACKEND: "x11",
        NO_AT_BRIDGE: "1",
        HOME: home,
        XDG_DATA_HOME: join(home, "share"),
        XDG_CACHE_HOME: join(home, "cache"),
        XDG_CONFIG_HOME: join(home, "config"),
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    driverOutput = new Output(driverProcess);
    await waitFor("the driver listens", () => answers(driverPort), 10_000);
  });

  afterAll(async () => {
    await driver?.quit().catch(() => undefined);
    driverProcess?.kill("SIGTERM");
    xvfb?.kill("SIGTERM");
    if (scratch) {
      // Whatever the flow left behind dies with it.
      for (const pid of processesFrom(join(scratch, "app"))) process.kill(Number(pid), "SIGKILL");
      rmSync(scratch, { recursive: true, force: true });
    }
  });

  it("drives the control room and its projection window, then the host and its server end", async () => {
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${driverPort}`)
      .withCapabilities({
        // The driver compares it with the name the host gives its automation sessions.
        browserName: "Corvela",
        "webkitgtk:browserOptions": { binary: join(app, "corvela"), args: ["--automation"] },
      })
      .build();
    const session = driver;

    // The session is the host's own window, not a new one.
    await session.wait(async () => (await session.getTitle()) === "Corvela — Régie", 30_000, "no control room");
    expect(await session.getCurrentUrl()).toBe("corvela://localhost/index.html");
    const control = await session.getWindowHandle();

    // Found, not opened: on this engine the room's page crashes within seconds on that tab
    // (the host then reloads it), and the driver ends a session whose page crashed.
    const mediaTab = await session.wait(until.elementLocated(By.css('[data-testid="tab-media"]')), 30_000);
    expect(await mediaTab.getText()).toBe("Fonds & médias");
    expect(await mediaTab.getAttribute("aria-selected")).toBe("false");

    const png = Buffer.from(await session.takeScreenshot(), "base64");
    expect(pngSize(png)).toEqual([1600, 940]);
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, "webkit-driver-control-room.png"), png);

    // The window the control room opens through the host's bridge is one more handle.
    await (await session.findElement(By.css('[data-testid="open-projection"]'))).click();
    await session.wait(async () => (await session.getAllWindowHandles()).length === 2, 15_000, "no projection window");
    const projection = (await session.getAllWindowHandles()).find((handle) => handle !== control);
    await session.switchTo().window(projection!);
    expect(await session.getCurrentUrl()).toBe(`http://127.0.0.1:${hostPort}/output/main`);
    await session.switchTo().window(control);

    await session.quit();
    driver = undefined;
    await waitFor("the host and its server end", () => processesFrom(app).length === 0, 10_000);
    expect(driverOutput.text).toContain("[corvela] server stopped: exit code 0\n");
    expect(await answers(hostPort)).toBe(false);
  });
});
