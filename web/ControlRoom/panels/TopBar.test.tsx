// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Slide } from "../../content/model";
import type { SyncStatus } from "../../live/protocol";
import { defaultLiveState } from "../../live/state";
import { initialControlState, useControlStore } from "../store";
import { TopBar } from "./TopBar";

const pristine = useControlStore.getState();
afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

const slide: Slide = { id: "s1", kind: "song", section: "chorus", label: "Refrain", text: { lines: ["Alléluia"] } };

describe("on-air pill", () => {
  it.each([
    ["a slide on air", slide, false, "live", "ON AIR"],
    ["a slide under blackout", slide, true, "black", "NOIR"],
    ["blackout with nothing on air", null, true, "black", "NOIR"],
    ["nothing on air", null, false, "idle", "ON AIR"],
  ])("%s", (_case, program, blackout, state, text) => {
    useControlStore.setState({ ...initialControlState(0), ready: true, live: { ...defaultLiveState(0), program, blackout } });
    render(<TopBar />);
    const pill = screen.getByTestId("on-air");
    expect(pill.dataset.state).toBe(state);
    expect(pill.textContent).toBe(text);
    expect(pill.title).toBe("Ce qui est projeté en ce moment");
  });

  it("follows the live state without a remount", () => {
    useControlStore.setState({ ...initialControlState(0), ready: true, live: { ...defaultLiveState(0), program: slide } });
    render(<TopBar />);
    const state = () => screen.getByTestId("on-air").dataset.state;
    expect(state()).toBe("live");
    act(() => useControlStore.getState().toggleBlackout());
    expect(state()).toBe("black");
    act(() => useControlStore.getState().clear());
    expect(state()).toBe("idle");
    act(() => useControlStore.getState().toggleBlackout());
    expect(state()).toBe("black");
  });
});

describe("Dual-Look switch", () => {
  it("names its key, follows the live state and flips it", () => {
    useControlStore.setState({ ...initialControlState(0), ready: true });
    render(<TopBar />);
    const toggle = screen.getByTestId("dual-look");
    expect([toggle.textContent, toggle.title]).toEqual(["Dual-Look", "Un clic : plein écran cinéma sur le projecteur ET bandeau lower-third sur le stream (touche D)"]);
    const checked = () => toggle.getAttribute("aria-checked");
    const start = useControlStore.getState().live.dualLook;
    expect(checked()).toBe(String(start));
    fireEvent.click(toggle);
    expect([useControlStore.getState().live.dualLook, checked()]).toEqual([!start, String(!start)]);
    act(() => useControlStore.getState().toggleDualLook(start));
    expect(checked()).toBe(String(start));
  });
});

describe("link chip", () => {
  it("shows the screen count in green while online", () => {
    useControlStore.setState({ ...initialControlState(0), ready: true, link: { status: "online", clients: 3 } });
    render(<TopBar />);
    const chip = screen.getByTestId("link-chip");
    expect(chip.textContent).toBe("3");
    expect(chip.title).toBe("Serveur local connecté · 3 écran(s)");
    expect(chip.className).toContain("online");
  });

  it.each<SyncStatus>(["connecting", "local", "denied"])("reads local in amber while %s", (status) => {
    useControlStore.setState({ ...initialControlState(0), ready: true, link: { status, clients: 2 } });
    render(<TopBar />);
    const chip = screen.getByTestId("link-chip");
    expect(chip.textContent).toBe("local");
    expect(chip.title).toBe("Serveur local injoignable : synchronisation limitée aux fenêtres de ce navigateur");
    expect(chip.className).toContain("offline");
  });
});
