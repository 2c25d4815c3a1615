// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { monitorLabel, onScreensChanged, readScreens, screensChangeNotices, type HostMonitor, type ScreensChange } from "./screens";

afterEach(() => {
  delete window.corvelaHost;
});

const monitor = (number: number, name: string, room = false): HostMonitor => ({
  number,
  name,
  model: "",
  x: 0,
  y: 0,
  width: 1920,
  height: 1080,
  scale: 1,
  primary: room,
  room,
});

const change = (unplugged: ScreensChange["unplugged"], returned: ScreensChange["returned"] = []): ScreensChange => ({
  monitors: [monitor(1, "eDP-1", true)],
  outputs: [],
  unplugged,
  returned,
});

describe("screens as the room shows them", () => {
  it.each<[HostMonitor, string]>([
    [monitor(2, "HDMI-1"), "Écran 2 · 1920 × 1080 · HDMI-1"],
    [monitor(1, "eDP-1", true), "Écran 1 · 1920 × 1080 · eDP-1 (régie)"],
    [{ ...monitor(3, "DP-1"), width: 3840, height: 2160 }, "Écran 3 · 3840 × 2160 · DP-1"],
  ])("labels %o as %s", (shown, label) => {
    expect(monitorLabel(shown)).toBe(label);
  });

  it.each<[ScreensChange, string[]]>([
    [change([{ kind: "main", screen: "HDMI-1" }]), ["Écran « HDMI-1 » débranché : la projection est passée en fenêtre."]],
    [change([{ kind: "stage", screen: "DP-1" }]), ["Écran « DP-1 » débranché : le retour scène est passé en fenêtre."]],
    [
      change([
        { kind: "main", screen: "HDMI-1" },
        { kind: "chroma", screen: "HDMI-1" },
      ]),
      ["Écran « HDMI-1 » débranché : la projection est passée en fenêtre.", "Écran « HDMI-1 » débranché : le chroma key est passé en fenêtre."],
    ],
    [change([], [{ kind: "main", screen: "HDMI-1" }]), ["Écran « HDMI-1 » rebranché : la sortie y est revenue en plein écran."]],
    [change([]), []],
  ])("a change of monitors says %#", (told, notices) => {
    expect(screensChangeNotices(told)).toEqual(notices);
  });
});

describe("the host's screens bridge", () => {
  it("reads nothing in a plain browser and the host's state inside it", async () => {
    expect(await readScreens()).toBeNull();
    const state = { monitors: [monitor(1, "eDP-1", true)], outputs: [] };
    window.corvelaHost = { invoke: vi.fn(async () => state) };
    expect(await readScreens()).toEqual(state);
    window.corvelaHost = { invoke: vi.fn(async () => ({ nothing: true })) };
    expect(await readScreens()).toBeNull();
  });

  it("hears the host's screens.changed event and nothing else, until unsubscribed", () => {
    const heard: ScreensChange[] = [];
    const stop = onScreensChanged((told) => heard.push(told));
    const send = (name: string, data: unknown) => window.dispatchEvent(new CustomEvent("corvelahost", { detail: { name, data } }));
    send("screens.changed", { monitors: [], outputs: [], unplugged: [{ kind: "main", screen: "HDMI-1" }] });
    send("page.other", { monitors: [], outputs: [] });
    send("screens.changed", "not an object");
    expect(heard).toEqual([{ monitors: [], outputs: [], unplugged: [{ kind: "main", screen: "HDMI-1" }], returned: [] }]);
    stop();
    send("screens.changed", { monitors: [], outputs: [] });
    expect(heard).toHaveLength(1);
  });
});
