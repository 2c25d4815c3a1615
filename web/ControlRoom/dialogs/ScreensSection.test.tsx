// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ScreensState } from "../screens";
import { ScreensSection } from "./ScreensSection";

afterEach(() => {
  cleanup();
  delete window.corvelaHost;
});

const monitors: ScreensState["monitors"] = [
  { number: 1, name: "eDP-1", model: "", x: 0, y: 0, width: 1920, height: 1080, scale: 1, primary: true, room: true },
  { number: 2, name: "HDMI-1", model: "", x: 1920, y: 0, width: 1920, height: 1080, scale: 1, primary: false, room: false },
];

/** The host's side of the screens: its state, changed by screens.choose as the host does. */
function fakeHost(outputs: ScreensState["outputs"]) {
  const state: ScreensState = { monitors, outputs };
  const invoke = vi.fn(async (method: string, params: Record<string, unknown> = {}) => {
    if (method === "screens.list") return structuredClone(state);
    if (method === "screens.choose") {
      const output = state.outputs.find((entry) => entry.kind === params.kind);
      if (output) Object.assign(output, { screen: params.screen, fullscreen: params.fullscreen, remembered: true });
      return null;
    }
    if (method === "screens.identify") return null;
    throw new Error(`unknown method: ${method}`);
  });
  window.corvelaHost = { invoke };
  return invoke;
}

const output = (kind: string, screenName: string, fullscreen: boolean) => ({ kind, screen: screenName, fullscreen, remembered: false, open: false, on: "", onFullscreen: false });

describe("ScreensSection", () => {
  it("says the placement needs the desktop application in a plain browser", () => {
    render(<ScreensSection />);
    expect(screen.getByTestId("screens-needs-host").textContent).toContain("application de bureau");
    expect(screen.queryByTestId("screens-identify")).toBeNull();
  });

  it("offers each monitor and a window per output, and saves a choice with the host", async () => {
    const invoke = fakeHost([output("main", "HDMI-1", true), output("stage", "", false), output("chroma", "DP-9", true)]);
    render(<ScreensSection />);
    const projection = (await screen.findByTestId("screens-choice-main")) as HTMLSelectElement;
    expect([...projection.options].map((option) => option.textContent)).toEqual(["Fenêtre", "Écran 1 · 1920 × 1080 · eDP-1 (régie)", "Écran 2 · 1920 × 1080 · HDMI-1"]);
    expect(projection.value).toBe("HDMI-1");
    expect((screen.getByTestId("screens-fullscreen-main") as HTMLInputElement).checked).toBe(true);
    // A window has no full screen to turn on.
    expect((screen.getByTestId("screens-fullscreen-stage") as HTMLInputElement).disabled).toBe(true);
    // A remembered monitor that is unplugged stays chosen and is said so.
    const chroma = screen.getByTestId("screens-choice-chroma") as HTMLSelectElement;
    expect(chroma.value).toBe("DP-9");
    expect(chroma.selectedOptions[0].textContent).toBe("DP-9 (débranché)");

    fireEvent.change(screen.getByTestId("screens-choice-stage"), { target: { value: "HDMI-1" } });
    await waitFor(() => expect((screen.getByTestId("screens-choice-stage") as HTMLSelectElement).value).toBe("HDMI-1"));
    expect(invoke).toHaveBeenCalledWith("screens.choose", { kind: "stage", screen: "HDMI-1", fullscreen: true });
    fireEvent.click(screen.getByTestId("screens-fullscreen-main"));
    await waitFor(() => expect((screen.getByTestId("screens-fullscreen-main") as HTMLInputElement).checked).toBe(false));
    expect(invoke).toHaveBeenCalledWith("screens.choose", { kind: "main", screen: "HDMI-1", fullscreen: false });

    fireEvent.click(screen.getByTestId("screens-identify"));
    expect(invoke).toHaveBeenCalledWith("screens.identify");
  });

  it("follows the monitors the host reports plugged or unplugged", async () => {
    fakeHost([output("main", "HDMI-1", true)]);
    render(<ScreensSection />);
    const projection = (await screen.findByTestId("screens-choice-main")) as HTMLSelectElement;
    expect(projection.options).toHaveLength(3);
    act(() => {
      window.dispatchEvent(
        new CustomEvent("corvelahost", {
          detail: { name: "screens.changed", data: { monitors: [monitors[0]], outputs: [output("main", "HDMI-1", true)], unplugged: [{ kind: "main", screen: "HDMI-1" }] } },
        }),
      );
    });
    expect([...projection.options].map((option) => option.textContent)).toEqual(["Fenêtre", "Écran 1 · 1920 × 1080 · eDP-1 (régie)", "HDMI-1 (débranché)"]);
  });
});
