// The desktop host driven as an operator drives it: Debian's WebKitWebDriver
// starts the host's own binary with automation on, under a private home, and
// the session is the host's main window (the control room in WebKitGTK).
// The host always starts its server on port 8080, so the port must be free.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Builder, By, until, type WebDriver, type WebElement } from "selenium-webdriver";
import { freePort, repoRoot } from "../e2e/harness";
import type { LiveState } from "../live/state";

// CORVELA_HOST points the flows at another build of the host.
export const hostBinary = process.env.CORVELA_HOST ? resolve(process.env.CORVELA_HOST) : join(repoRoot, "package/corvela");
export const shotsDir = join(repoRoot, "build/shots/webkit");
export const Api = "http://127.0.0.1:8080";

const portAnswers = (port: number) =>
  new Promise<boolean>((res) => {
    const socket = createConnection({ host: "127.0.0.1", port });
    socket.once("connect", () => (socket.destroy(), res(true)));
    socket.once("error", () => res(false));
  });

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function waitFor<T>(what: string, check: () => Promise<T | null | undefined | false>, ms = 15_000): Promise<T> {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check().catch(() => null);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await pause(100);
  }
}

export interface HostSession {
  driver: WebDriver;
  /** Ends the session as the operator closes the window; resolves once the host's server has gone. */
  quit: () => Promise<void>;
  /** The private home the host runs under (its library, its Documents folder). */
  home: string;
  /** The host's and the driver's console output so far. */
  output: () => string;
  stop: () => Promise<void>;
}

/** The host under WebKitWebDriver, its window at width × height, the control room online. */
export async function startHostSession(width = 1600, height = 940): Promise<HostSession> {
  if (!existsSync(hostBinary)) throw new Error(`host not built: ${hostBinary}`);
  if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
  if (await portAnswers(8080)) throw new Error("port 8080 is in use: the host starts its server there");
  const home = mkdtempSync(join(tmpdir(), "corvela-webkit-"));
  // Documents named as a desktop session names it, so saved files land in the private home.
  mkdirSync(join(home, ".config"), { recursive: true });
  writeFileSync(join(home, ".config/user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
  };
  delete env.WAYLAND_DISPLAY;
  const port = await freePort();
  let log = "";
  const webDriver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  webDriver.stdout?.on("data", (d) => (log += d));
  webDriver.stderr?.on("data", (d) => (log += d));
  const stopDriver = () => {
    try {
      process.kill(-webDriver.pid!, "SIGTERM");
    } catch {
      // already gone
    }
  };
  try {
    await waitFor("WebKitWebDriver", () => portAnswers(port), 10_000);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "Corvela", "webkitgtk:browserOptions": { binary: hostBinary, args: ["--automation"] } })
      .build();
    // The host ends its server as it exits; the port is free for the next session once it has.
    const quit = async () => {
      await driver.quit();
      await waitFor("the host's server to stop", async () => !(await portAnswers(8080)), 10_000);
    };
    const session: HostSession = {
      driver,
      quit,
      home,
      output: () => log,
      stop: async () => {
        await quit().catch(() => undefined);
        stopDriver();
        rmSync(home, { recursive: true, force: true });
      },
    };
    await driver.manage().window().setRect({ width, height });
    await waitFor("the control room online", () => driver.findElement(By.css('[data-testid="control-room"][data-link="online"]')), 30_000);
    mkdirSync(shotsDir, { recursive: true });
    return session;
  } catch (failure) {
    stopDriver();
    rmSync(home, { recursive: true, force: true });
    throw new Error(`${(failure as Error).message}\n${log}`);
  }
}

export const byTestId = (driver: WebDriver, id: string, within = "") => driver.findElement(By.css(`${within} [data-testid="${id}"]`.trim()));

/** Waits for an element and returns it. */
export const shown = (driver: WebDriver, css: string, ms = 10_000): Promise<WebElement> => driver.wait(until.elementLocated(By.css(css)), ms, `never shown: ${css}`);

export const gone = (driver: WebDriver, css: string, ms = 10_000) =>
  driver.wait(async () => (await driver.findElements(By.css(css))).length === 0, ms, `never gone: ${css}`);

export async function serverState(): Promise<LiveState> {
  return (await fetch(`${Api}/api/state`)).json() as Promise<LiveState>;
}

/** The server's state once it satisfies the check. */
export const stateWhen = (check: (state: LiveState) => boolean, what: string, ms = 10_000) =>
  waitFor(`the live state ${what}`, async () => {
    const state = await serverState();
    return check(state) ? state : null;
  }, ms);

/** The page still runs script and answers: a round trip through its event loop. */
export const pageAnswers = (driver: WebDriver) => driver.executeAsyncScript<number>("const done = arguments[arguments.length - 1]; setTimeout(() => done(performance.now()), 0);");

export async function screenshot(driver: WebDriver, name: string): Promise<string> {
  const path = join(shotsDir, `${name}.png`);
  writeFileSync(path, Buffer.from(await driver.takeScreenshot(), "base64"));
  return path;
}

/** The element's box in CSS px of the viewport. */
export const box = (element: WebElement) => element.getRect();

export { waitFor, pause, repoRoot };
