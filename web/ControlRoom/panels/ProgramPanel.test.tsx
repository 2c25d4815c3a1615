// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Item, Slide } from "../../content/model";
import type { StageTimer } from "../../live/state";
import { ProgramPanel } from "./ProgramPanel";
import { initialControlState, useControlStore, type ControlStore } from "../store";

const at = 1_700_000_000_000;

const slide = (id: string, label: string): Slide => ({ id, kind: "song", section: "chorus", label, text: { lines: [`ligne ${id}`] } });
const hymn: Item = { id: "hymn", kind: "song", title: "Tu es la lumière", slides: [slide("s0", "Couplet 1"), slide("s1", "Refrain")], createdAt: 1, updatedAt: 1 };

const pristine = useControlStore.getState();
const store = () => useControlStore.getState();

function show(over: Partial<ControlStore> = {}) {
  useControlStore.setState({ ...initialControlState(at), ready: true, items: { hymn }, playlist: { id: "main", name: "Culte", itemIds: ["hymn"], updatedAt: 1 }, ...over });
  return render(<ProgramPanel />);
}

function withTimer(timer: StageTimer) {
  const base = initialControlState(at).live;
  return { live: { ...base, stage: { ...base.stage, timer } } };
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useControlStore.setState(pristine, true);
});

describe("stopwatch", () => {
  it.each([
    ["75 s running", { running: true, startedAt: at - 75_000, elapsedMs: 0 }, "1:15"],
    ["4 min 7 s stopped", { running: false, startedAt: null, elapsedMs: 247_000 }, "4:07"],
    ["one hour, half of it before a pause", { running: true, startedAt: at - 1_800_000, elapsedMs: 1_800_000 }, "60:00"],
    ["75 min 3.9 s, the fraction dropped", { running: true, startedAt: at - 4_503_900, elapsedMs: 0 }, "75:03"],
  ])("%s reads %s", (_name, timer, text) => {
    vi.useFakeTimers({ toFake: ["Date"], now: at });
    show(withTimer(timer));
    expect(screen.getByTestId("stopwatch-time").textContent).toBe(text);
  });

  it("moves on the panel's 500 ms clock and steps the timer from its buttons", () => {
    vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval", "setTimeout", "clearTimeout"], now: at });
    show(withTimer({ running: true, startedAt: at - 59_600, elapsedMs: 0 }));
    expect(screen.getByTestId("stopwatch-time").textContent).toBe("0:59");
    act(() => vi.advanceTimersByTime(500));
    expect(screen.getByTestId("stopwatch-time").textContent).toBe("1:00");
    fireEvent.click(screen.getByRole("button", { name: "Pause" }));
    expect(store().live.stage.timer.running).toBe(false);
    fireEvent.click(screen.getByRole("button", { name: "Démarrer" }));
    expect(store().live.stage.timer.running).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Remettre à zéro" }));
    expect(store().live.stage.timer).toEqual({ running: false, startedAt: null, elapsedMs: 0 });
  });
});

describe("program and next", () => {
  const onAir = () => screen.getByTestId("program-section").dataset.onAir;
  const caption = () => screen.getByTestId("program-caption").textContent;
  const nextSubtitle = () => screen.getByTestId("next-section").querySelector(".cr-section-subtitle")?.textContent;

  it("follows the live slide: ring, caption and next, then the end of the item and clear", () => {
    show();
    expect([onAir(), caption(), nextSubtitle()]).toEqual(["false", "", "—"]);
    expect(screen.getByTestId("next-end").textContent).toBe("Fin de l'élément");

    act(() => store().goLive("hymn", 0));
    expect([onAir(), caption(), nextSubtitle()]).toEqual(["true", "Couplet 1· Tu es la lumière", "Refrain"]);
    expect(screen.queryByTestId("next-end")).toBeNull();

    act(() => store().next());
    expect([onAir(), caption(), nextSubtitle()]).toEqual(["true", "Refrain· Tu es la lumière", "—"]);
    expect(screen.getByTestId("next-end").textContent).toBe("Fin de l'élément");

    act(() => store().toggleBlackout());
    expect(onAir()).toBe("false");

    act(() => store().clear());
    expect([onAir(), caption()]).toEqual(["false", ""]);
    expect(screen.getByTestId("next-end")).not.toBeNull();
  });

  it("shows Noir and Logo pressed while they are on", () => {
    show();
    const pressed = () => ["transport-blackout", "transport-logo"].map((id) => screen.getByTestId(id).getAttribute("aria-pressed"));
    fireEvent.click(screen.getByRole("button", { name: "Noir" }));
    expect(pressed()).toEqual(["true", "false"]);
    fireEvent.click(screen.getByRole("button", { name: "Logo" }));
    expect(pressed()).toEqual(["true", "true"]);
    fireEvent.click(screen.getByRole("button", { name: "Noir" }));
    expect(pressed()).toEqual(["false", "true"]);
  });
});

describe("the stream preview under Dual-Look", () => {
  const countdown: Slide = { id: "c", kind: "countdown", section: "countdown", label: "5:00", title: "Le culte commence dans", text: { lines: [] }, countdownSec: 300 };
  const base = initialControlState(at).live;
  it.each([
    ["Dual-Look with the logo", { ...base, dualLook: true, logo: true }, true],
    ["Dual-Look with a countdown on air", { ...base, dualLook: true, program: countdown }, true],
    ["Dual-Look with a song", { ...base, dualLook: true, program: hymn.slides[0] }, false],
    ["the logo without Dual-Look", { ...base, dualLook: false, logo: true }, false],
  ])("%s: hint %s", (_case, live, shown) => {
    show({ live });
    expect(screen.queryByTestId("stream-dual-look-hint")?.textContent ?? null).toBe(shown ? "Dual-Look : le logo et le compte à rebours restent sur la projection" : null);
  });
});

describe("keys paused in a field", () => {
  it("says so in the transport while a text field has the focus", async () => {
    show();
    const field = screen.getByPlaceholderText(/Message flash/);
    expect(screen.queryByTestId("shortcuts-paused")).toBeNull();
    await act(async () => field.focus());
    expect(screen.getByTestId("shortcuts-paused").textContent).toBe("Raccourcis en pause : champ actif");
    await act(async () => field.blur());
    expect(screen.queryByTestId("shortcuts-paused")).toBeNull();
    // A button keeps the keys.
    await act(async () => screen.getByTestId("transport-next").focus());
    expect(screen.queryByTestId("shortcuts-paused")).toBeNull();
  });
});

describe("transport", () => {
  it("draws the steps and the tiles with their key caps, and each one drives the show", () => {
    show();
    const tiles = [...document.querySelectorAll<HTMLElement>(".cr-transport-tiles button")];
    expect(tiles.map((tile) => [tile.dataset.testid, tile.textContent])).toEqual([
      ["transport-clear", "ÉchapEffacer"],
      ["transport-blackout", "BNoir"],
      ["transport-logo", "LLogo"],
    ]);
    expect(["transport-prev", "transport-next"].map((id) => screen.getByTestId(id).textContent?.trim())).toEqual(["Précédent", "Suivant"]);
    const onAir = () => [store().liveItemId, store().live.index];
    fireEvent.click(screen.getByTestId("transport-next"));
    fireEvent.click(screen.getByTestId("transport-next"));
    expect(onAir()).toEqual(["hymn", 1]);
    fireEvent.click(screen.getByTestId("transport-prev"));
    expect(onAir()).toEqual(["hymn", 0]);
    fireEvent.click(screen.getByTestId("transport-clear"));
    expect(store().live.program).toBeNull();
  });
});

describe("stage message", () => {
  it("sends the typed text, keeps it in the field, and removes it from the strip or by sending nothing", () => {
    show();
    const field = screen.getByPlaceholderText("Message flash aux musiciens / orateur…") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "Encore un refrain" } });
    fireEvent.click(screen.getByRole("button", { name: "Envoyer le message" }));
    expect(store().live.stage.message).toBe("Encore un refrain");
    expect(field.value).toBe("Encore un refrain");
    expect(screen.getByTestId("stage-message").textContent).toBe("Encore un refrainRetirer");

    fireEvent.click(screen.getByRole("button", { name: "Retirer" }));
    expect(store().live.stage.message).toBe("");
    expect(screen.queryByTestId("stage-message")).toBeNull();

    fireEvent.submit(field);
    expect(store().live.stage.message).toBe("Encore un refrain");
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.submit(field);
    expect(store().live.stage.message).toBe("");
  });
});
