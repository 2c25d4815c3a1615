// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RemoteCommand } from "../live/actions";
import type { SyncStatus } from "../live/protocol";
import { defaultLiveState, type LiveState } from "../live/state";
import { RemoteView } from "./RemotePage";

const Now = 1_000_000;

function liveState(overrides: Partial<LiveState> = {}): LiveState {
  const state = defaultLiveState(Now);
  return {
    ...state,
    item: {
      id: "song",
      title: "Grâce infinie",
      slides: [
        { id: "a", label: "Couplet 1", section: "verse", excerpt: "Première ligne" },
        { id: "b", label: "Refrain", section: "chorus", excerpt: "" },
        { id: "c", label: "Couplet 2", section: "verse", excerpt: "Troisième ligne" },
      ],
    },
    index: 0,
    ...overrides,
  };
}

function remote(state: LiveState = liveState(), status: SyncStatus = "online", controlConnected = true) {
  const send = vi.fn<(command: RemoteCommand) => void>();
  const view = render(<RemoteView state={state} status={status} controlConnected={controlConnected} now={Now} send={send} />);
  return { send, rerender: (next: LiveState) => view.rerender(<RemoteView state={next} status={status} controlConnected={controlConnected} now={Now} send={send} />) };
}

let vibrate: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vibrate = vi.fn(() => true);
  Object.defineProperty(navigator, "vibrate", { value: vibrate, configurable: true });
});
afterEach(cleanup);

function withMusic(music: { transpose: number; capo: number }, overrides: Partial<LiveState> = {}): LiveState {
  const state = liveState(overrides);
  return { ...state, item: { ...state.item!, music: { key: "G", ...music } } };
}

const stageTab = () => fireEvent.click(screen.getByTestId("remote-tab-stage"));

describe("the command each control sends", () => {
  const running = { running: true, startedAt: Now - 75_000, elapsedMs: 0 };
  it.each<[string, LiveState, () => void, RemoteCommand]>([
    ["Précédent", liveState(), () => fireEvent.click(screen.getByTestId("remote-prev")), { type: "prev" }],
    ["Suivant", liveState(), () => fireEvent.click(screen.getByTestId("remote-next")), { type: "next" }],
    ["Effacer", liveState(), () => fireEvent.click(screen.getByTestId("remote-clear")), { type: "clear" }],
    ["Noir, while the room is dark", liveState({ blackout: true }), () => fireEvent.click(screen.getByTestId("remote-blackout")), { type: "blackout" }],
    ["Logo", liveState(), () => fireEvent.click(screen.getByTestId("remote-logo")), { type: "logo" }],
    ["the third slide", liveState(), () => fireEvent.click(screen.getAllByTestId("remote-slide")[2]), { type: "goto", index: 2 }],
    ["Démarrer", liveState(), () => (stageTab(), fireEvent.click(screen.getByText("Démarrer"))), { type: "timer", action: "start" }],
    ["Pause", liveState({ stage: { message: "", timer: running } }), () => (stageTab(), fireEvent.click(screen.getByText("Pause"))), { type: "timer", action: "stop" }],
    ["Remise à zéro", liveState(), () => (stageTab(), fireEvent.click(screen.getByText("Remise à zéro"))), { type: "timer", action: "reset" }],
    ["the removal button", liveState({ stage: { message: "Ralentir", timer: running } }), () => (stageTab(), fireEvent.click(screen.getByText("Retirer « Ralentir »"))), { type: "stageMessage", message: "" }],
    ["Transposition +, from +2", withMusic({ transpose: 2, capo: 0 }), () => (stageTab(), fireEvent.click(screen.getByLabelText("Transposition : plus"))), { type: "transpose", semitones: 3 }],
    ["Transposition −, from 0", withMusic({ transpose: 0, capo: 0 }), () => (stageTab(), fireEvent.click(screen.getByLabelText("Transposition : moins"))), { type: "transpose", semitones: -1 }],
    ["Capo +", withMusic({ transpose: 0, capo: 2 }), () => (stageTab(), fireEvent.click(screen.getByLabelText("Capo : plus"))), { type: "capo", fret: 3 }],
  ])("%s", (_name, state, act, command) => {
    const { send } = remote(state);
    act();
    // Exactly this shape: no `on` on the switches, nothing else sent.
    expect(send.mock.calls).toEqual([[command]]);
    expect(vibrate.mock.calls).toEqual([[12]]);
  });

  it("the message form sends the text as typed, each time, without buzzing, and keeps it", () => {
    const { send } = remote();
    stageTab();
    const field = screen.getByPlaceholderText("Message pour la scène…") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "  Encore une fois " } });
    fireEvent.submit(field.form!);
    fireEvent.click(screen.getByRole("button", { name: "Envoyer" }));
    expect(send.mock.calls).toEqual([[{ type: "stageMessage", message: "  Encore une fois " }], [{ type: "stageMessage", message: "  Encore une fois " }]]);
    expect(vibrate).not.toHaveBeenCalled();
    // A look at the slides does not lose the text.
    fireEvent.click(screen.getByTestId("remote-tab-slides"));
    stageTab();
    expect((screen.getByPlaceholderText("Message pour la scène…") as HTMLInputElement).value).toBe("  Encore une fois ");
    fireEvent.change(screen.getByPlaceholderText("Message pour la scène…"), { target: { value: "" } });
    fireEvent.submit(screen.getByPlaceholderText("Message pour la scène…").closest("form")!);
    expect(send.mock.calls.at(-1)).toEqual([{ type: "stageMessage", message: "" }]);
  });

  it("pressing Noir twice sends two toggles", () => {
    const { send } = remote();
    fireEvent.click(screen.getByTestId("remote-blackout"));
    fireEvent.click(screen.getByTestId("remote-blackout"));
    expect(send.mock.calls).toEqual([[{ type: "blackout" }], [{ type: "blackout" }]]);
  });

  it("a device without vibration still sends", () => {
    Object.defineProperty(navigator, "vibrate", { value: undefined, configurable: true });
    const { send } = remote();
    fireEvent.click(screen.getByTestId("remote-next"));
    expect(send).toHaveBeenCalledWith({ type: "next" });
  });
});

describe("what the page shows", () => {
  it("the stage tab links to the stage return in each layout", () => {
    remote();
    stageTab();
    const links = ["remote-stage-link", "remote-stage-musiciens", "remote-stage-orateur"].map((id) => new URL(screen.getByTestId(id).getAttribute("href")!).pathname + new URL(screen.getByTestId(id).getAttribute("href")!).search);
    expect(links).toEqual(["/output/stage", "/output/stage?layout=musiciens", "/output/stage?layout=orateur"]);
  });

  it("the band panel: only for a song with chords, the key as the band reads it, the steppers stop at their ends", () => {
    remote(liveState());
    stageTab();
    expect(screen.queryByTestId("remote-band")).toBeNull();
    cleanup();
    remote(withMusic({ transpose: 11, capo: 0 }, { chordNotation: "fr" }));
    stageTab();
    expect(screen.getByTestId("remote-band-key").textContent).toBe("Tonalité\u00a0: Fa♯");
    const disabled = (label: string) => (screen.getByLabelText(label) as HTMLButtonElement).disabled;
    expect(["Transposition : plus", "Transposition : moins", "Capo : moins", "Capo : plus"].map(disabled)).toEqual([true, false, true, false]);
  });

  it("a blackout over a live slide: the pill is off and Noir is highlighted", () => {
    const program = { id: "s", kind: "song", label: "Couplet 1" } as unknown as LiveState["program"];
    remote(liveState({ program, blackout: true }));
    expect(screen.getByTestId("remote-on-air").dataset.onAir).toBe("false");
    expect(screen.getByTestId("remote-blackout").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByTestId("remote-logo").getAttribute("aria-pressed")).toBe("false");
  });

  it("the live slide carries the ring; an empty excerpt reads —", () => {
    remote(liveState({ index: 1 }));
    const slides = screen.getAllByTestId("remote-slide");
    expect(slides.map((s) => s.classList.contains("is-live"))).toEqual([false, true, false]);
    expect(within(slides[1]).getByText("—")).toBeTruthy();
    expect(slides[2].textContent).toBe("3. Couplet 2Troisième ligne");
  });

  it("with no live item: the header and the slides tab say so", () => {
    remote(liveState({ item: null, index: -1 }));
    expect(screen.getByTestId("remote-live-title").textContent).toBe("Aucun élément en direct");
    expect(screen.getByText("Lancez un élément depuis la régie.")).toBeTruthy();
  });

  it("the stopwatch running for 75 s reads 1:15 with Pause", () => {
    remote(liveState({ stage: { message: "", timer: { running: true, startedAt: Now - 75_400, elapsedMs: 0 } } }));
    stageTab();
    expect(screen.getByTestId("remote-stopwatch").textContent).toBe("1:15");
    expect(screen.getByTestId("remote-stopwatch-toggle").textContent).toBe("Pause");
  });

  it("the removal button shows only while the state carries a message", () => {
    const { rerender } = remote(liveState());
    stageTab();
    expect(screen.queryByTestId("remote-message-remove")).toBeNull();
    rerender(liveState({ stage: { message: "Dernier refrain", timer: { running: false, startedAt: null, elapsedMs: 0 } } }));
    expect(screen.getByTestId("remote-message-remove").textContent).toBe("Retirer « Dernier refrain »");
  });

  // The transport and the tiles: the button's words, its hint, and whether it is idle while the control room is closed.
  it.each([
    ["remote-prev", "Précédent", "Diapositive précédente", true],
    ["remote-next", "Suivant", "Diapositive suivante", true],
    ["remote-clear", "Effacer", "Effacer l'écran", false],
    ["remote-blackout", "Noir", "Noir (blackout)", false],
    ["remote-logo", "Logo", "Afficher le logo", false],
  ])("%s reads %s, hints « %s », disabled with the control room closed: %s", (testId, text, title, idle) => {
    remote(liveState(), "online", false);
    const button = screen.getByTestId(testId) as HTMLButtonElement;
    expect([button.textContent?.trim(), button.title, button.disabled]).toEqual([text, title, idle]);
  });

  it("has the three tiles and, with the control room closed, names what still works", () => {
    const { container } = render(<RemoteView state={liveState()} status="online" controlConnected={false} now={Now} send={() => {}} />);
    expect([...container.querySelectorAll(".rm-tiles button")].map((tile) => tile.getAttribute("data-testid"))).toEqual(["remote-clear", "remote-blackout", "remote-logo"]);
    expect(screen.getByTestId("remote-closed").textContent).toBe("La régie est fermée : seuls Effacer, Noir, Logo, le message et le chrono fonctionnent.");
    stageTab();
    const stage = ["remote-message-send", "remote-stopwatch-toggle", "remote-stopwatch-reset"].map((id) => (screen.getByTestId(id) as HTMLButtonElement).disabled);
    expect(stage).toEqual([false, false, false]);
  });

  it.each<[SyncStatus, boolean, string, string | null, boolean]>([
    ["online", true, "control", null, false],
    ["online", false, "server", "remote-closed", true],
    ["connecting", false, "offline", null, false],
    ["local", true, "offline", null, false],
    ["denied", false, "offline", "remote-denied", false],
  ])("status %s, control room %s: link %s, notice %s, stepping disabled %s", (status, controlConnected, tone, notice, disabled) => {
    remote(liveState(), status, controlConnected);
    expect(screen.getByTestId("remote-link").dataset.tone).toBe(tone);
    for (const id of ["remote-closed", "remote-denied"]) expect(screen.queryByTestId(id) !== null).toBe(id === notice);
    const stepping = [screen.getByTestId("remote-prev"), screen.getByTestId("remote-next"), ...screen.getAllByTestId("remote-slide")];
    expect(stepping.map((b) => (b as HTMLButtonElement).disabled)).toEqual(stepping.map(() => disabled));
    // What the server applies by itself stays usable.
    expect((screen.getByTestId("remote-blackout") as HTMLButtonElement).disabled).toBe(false);
  });
});
