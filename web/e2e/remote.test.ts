// The phone remote in Chromium with a touch phone's viewport, against the real
// server: its presses reach the projection and the stage display through the
// control room, and the server applies its share alone when no control room is
// connected; a refused key shows the notice.
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { LiveState } from "../live/state";
import { pasteSong, refusingServer, showSlide, startServerAndBrowser, stopServerAndBrowser, type RunningServer } from "./harness";

let server: RunningServer;
let browser: Browser;

beforeAll(async () => {
  ({ server, browser } = await startServerAndBrowser());
});

afterAll(() => stopServerAndBrowser({ server, browser }));

const Phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const Tag = "Repère";

async function serverState(): Promise<LiveState> {
  return (await fetch(`${server.base}/api/state`)).json() as Promise<LiveState>;
}

/** A phone whose vibrations and sent commands are recorded. */
async function openRemote(path = "/remote"): Promise<{ context: BrowserContext; page: Page; sent: unknown[]; vibrations: () => Promise<unknown[]> }> {
  const context = await browser.newContext(Phone);
  await context.addInitScript(() => {
    const calls: unknown[] = [];
    (window as unknown as { __vibrations: unknown[] }).__vibrations = calls;
    Object.defineProperty(navigator, "vibrate", { configurable: true, value: (pattern: unknown) => (calls.push(pattern), true) });
  });
  const page = await context.newPage();
  const sent: unknown[] = [];
  page.on("websocket", (socket) =>
    socket.on("framesent", ({ payload }) => {
      const message = JSON.parse(String(payload)) as { type: string; command?: unknown };
      if (message.type === "command") sent.push(message.command);
    }),
  );
  await page.goto(`${server.base}${path}`);
  return { context, page, sent, vibrations: () => page.evaluate(() => (window as unknown as { __vibrations: unknown[] }).__vibrations) };
}

/** Text in a page's DOM, waited for. */
function showsText(page: Page, text: string, shown = true) {
  return page.waitForFunction(([t, want]) => document.body.textContent!.includes(t as string) === want, [text, shown] as const, { timeout: 10_000 });
}

describe("with the control room open", () => {
  let control: Page;
  let output: Page;
  let stage: Page;

  beforeAll(async () => {
    control = await browser.newPage({ viewport: { width: 1600, height: 940 } });
    await control.goto(`${server.base}/`);
    await control.waitForSelector('[data-testid="control-room"][data-link="online"]');
    const song = ["Chant du test", ...[0, 1, 2, 3, 4].map((n) => `${Tag} ${n} ·\nLigne ${n}`)].join("\n\n");
    await pasteSong(control, song);
    await showSlide(control, "Chant du test");

    output = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await output.goto(`${server.base}/output/main`);
    await showsText(output, `${Tag} 0 ·`);
    stage = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    await stage.goto(`${server.base}/stage`);
    await stage.waitForSelector('[data-testid="stage-stopwatch"]');
  });

  afterAll(async () => {
    await output?.close();
    await stage?.close();
  });

  it("every press reaches the projection or the stage display, as exactly its command", async () => {
    const { context, page, sent, vibrations } = await openRemote();
    await page.waitForSelector('[data-testid="remote-page"][data-link="control"]');
    expect(await page.title()).toBe("Corvela — Télécommande");
    expect(await page.getByTestId("remote-live-title").textContent()).toBe("Chant du test");
    await page.waitForSelector('[data-testid="remote-on-air"][data-on-air="true"]');
    const live = () => page.locator('[data-testid="remote-slide"].is-live').textContent();
    expect(await live()).toMatch(new RegExp(`^1\\. .*${Tag} 0 ·`));

    await page.getByTestId("remote-next").tap();
    await showsText(output, `${Tag} 1 ·`);
    await page.waitForFunction(() => document.querySelector('[data-testid="remote-slide"].is-live')?.textContent?.startsWith("2."));

    await page.getByTestId("remote-slide").nth(2).tap();
    await showsText(output, `${Tag} 2 ·`);
    expect((await serverState()).index).toBe(2);

    // Two presses, two flips.
    const veil = output.locator(".blackout-veil");
    await page.getByTestId("remote-blackout").tap();
    await output.waitForSelector('.blackout-veil[data-blackout="true"]');
    await page.waitForSelector('[data-testid="remote-blackout"][aria-pressed="true"]');
    await page.waitForSelector('[data-testid="remote-on-air"][data-on-air="false"]');
    await page.getByTestId("remote-blackout").tap();
    await output.waitForSelector('.blackout-veil[data-blackout="false"]');
    expect(await veil.count()).toBe(1);

    await page.getByTestId("remote-logo").tap();
    await output.waitForSelector(".logo-screen");
    await page.waitForSelector('[data-testid="remote-logo"][aria-pressed="true"]');
    await page.getByTestId("remote-logo").tap();
    await output.waitForSelector(".logo-screen", { state: "detached" });

    await page.getByTestId("remote-tab-stage").tap();
    await page.getByPlaceholder("Message pour la scène…").fill("On reprend le refrain");
    await page.getByRole("button", { name: "Envoyer" }).tap();
    await stage.waitForFunction(() => document.querySelector(".stage-message")?.textContent === "On reprend le refrain");
    await page.getByText("Retirer « On reprend le refrain »").tap();
    await stage.waitForSelector(".stage-message", { state: "detached" });
    await page.getByTestId("remote-message-remove").waitFor({ state: "detached" });

    const stopwatch = stage.getByTestId("stage-stopwatch");
    await page.getByText("Démarrer").tap();
    await stage.waitForSelector('[data-testid="stage-stopwatch"].is-running');
    await page.waitForTimeout(1200);
    await page.getByText("Pause").tap();
    await stage.waitForSelector('[data-testid="stage-stopwatch"]:not(.is-running)');
    expect(await stopwatch.textContent()).not.toBe("⏱ 0:00");
    // The phone hears of the pause on its own socket, maybe a moment after the stage.
    await page.waitForFunction(() => document.querySelector('[data-testid="remote-stopwatch-toggle"]')?.textContent === "Démarrer");
    expect(await page.getByTestId("remote-stopwatch").textContent()).toBe((await stopwatch.textContent())!.replace("⏱ ", ""));
    await page.getByText("Remise à zéro").tap();
    await stage.waitForFunction(() => document.querySelector('[data-testid="stage-stopwatch"]')?.textContent === "⏱ 0:00");

    expect(sent).toEqual([
      { type: "next" },
      { type: "goto", index: 2 },
      { type: "blackout" },
      { type: "blackout" },
      { type: "logo" },
      { type: "logo" },
      { type: "stageMessage", message: "On reprend le refrain" },
      { type: "stageMessage", message: "" },
      { type: "timer", action: "start" },
      { type: "timer", action: "stop" },
      { type: "timer", action: "reset" },
    ]);
    // Every press but the form's buzzes once.
    expect(await vibrations()).toEqual(Array(10).fill(12));
    await context.close();
  });

  it("when the control room leaves, the server applies Effacer, Noir and the message itself", async () => {
    await control.locator('[data-testid="slide-card-button"]').nth(3).click();
    await showsText(output, `${Tag} 3 ·`);
    const { context, page, sent } = await openRemote();
    await page.waitForSelector('[data-testid="remote-page"][data-link="control"]');
    await control.close();

    await page.getByText("La régie est fermée : seuls Effacer, Noir, Logo, le message et le chrono fonctionnent.").waitFor();
    expect(await page.getByTestId("remote-page").getAttribute("data-link")).toBe("server");
    for (const id of ["remote-prev", "remote-next"]) expect(await page.getByTestId(id).isDisabled()).toBe(true);
    expect(await page.getByTestId("remote-slide").first().isDisabled()).toBe(true);

    await page.getByTestId("remote-clear").tap();
    await showsText(output, `${Tag} 3 ·`, false);
    expect(await serverState()).toMatchObject({ program: null, index: -1 });

    await page.getByTestId("remote-blackout").tap();
    await output.waitForSelector('.blackout-veil[data-blackout="true"]');

    await page.getByTestId("remote-tab-stage").tap();
    await page.getByPlaceholder("Message pour la scène…").fill("Micro 2 coupé");
    await page.getByPlaceholder("Message pour la scène…").press("Enter");
    await stage.waitForFunction(() => document.querySelector(".stage-message")?.textContent === "Micro 2 coupé");
    expect(sent).toEqual([{ type: "clear" }, { type: "blackout" }, { type: "stageMessage", message: "Micro 2 coupé" }]);
    await context.close();
  });
});


it("a refused key shows the notice over the default state and never reconnects", async () => {
  const refusing = await refusingServer();
  try {
    const { context, page } = await openRemote(`/remote?server=http://127.0.0.1:${refusing.port}`);
    await page.getByText("Lien de télécommande invalide ou révoqué : scannez à nouveau le QR Code affiché par la régie.").waitFor({ timeout: 5000 });
    expect(await page.getByTestId("remote-link").getAttribute("data-tone")).toBe("offline");
    expect(await page.getByTestId("remote-live-title").textContent()).toBe("Aucun élément en direct");
    await page.waitForTimeout(1500);
    expect(refusing.attempts()).toBe(1);
    await context.close();
  } finally {
    await refusing.close();
  }
});

it("in the phone shell, the address form stores the server and the page comes back as the remote", async () => {
  const context = await browser.newContext(Phone);
  await context.addInitScript(() => ((window as unknown as { corvelaPhone: unknown }).corvelaPhone = {}));
  const page = await context.newPage();
  await page.goto(`${server.base}/remote`);
  const field = page.getByTestId("server-address");
  expect(await field.inputValue()).toBe("http://192.168.1.");
  // The address keyboard, and a size that does not make the phone zoom in.
  expect(await field.getAttribute("inputmode")).toBe("url");
  expect(await field.evaluate((el) => getComputedStyle(el).fontSize)).toBe("16px");
  await field.fill(server.base);
  await page.getByText("Se connecter").tap();
  await page.waitForSelector('[data-testid="remote-page"][data-link="server"]');
  expect(await page.evaluate(() => localStorage.getItem("corvela.server"))).toBe(server.base);
  await context.close();
});

it("made for a thumb: every control is at least 44 px, nothing selects, the fields do not zoom", async () => {
  const { context, page } = await openRemote();
  await page.waitForSelector('[data-testid="remote-page"]');
  const small = async () =>
    page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>(".rm-page button, .rm-page a, .rm-page input")]
        .map((el) => ({ name: el.dataset.testid ?? el.textContent, box: el.getBoundingClientRect() }))
        .filter(({ box }) => box.height < 44 || box.width < 44)
        .map(({ name }) => name),
    );
  expect(await small()).toEqual([]);
  await page.getByTestId("remote-tab-stage").tap();
  expect(await small()).toEqual([]);
  expect(await page.getByTestId("remote-page").evaluate((el) => getComputedStyle(el).userSelect)).toBe("none");
  expect(await page.getByPlaceholder("Message pour la scène…").evaluate((el) => getComputedStyle(el).fontSize)).toBe("16px");
  await context.close();
});
