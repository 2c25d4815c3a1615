// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { OutputKind } from "../app/outputKinds";
import { openOutputWindow } from "./outputWindows";

afterEach(() => {
  vi.restoreAllMocks();
  history.replaceState(null, "", "/");
  delete window.corvelaHost;
});

/** A stand-in for the named windows the browser keeps: the same name gives back the same window. */
function fakeWindows() {
  const windows = new Map<string, { location: { href: string }; focus: () => void }>();
  const open = vi.spyOn(window, "open").mockImplementation((_url, name) => {
    const key = String(name);
    if (!windows.has(key)) windows.set(key, { location: { href: "about:blank" }, focus: vi.fn() });
    return windows.get(key) as unknown as Window;
  });
  return { windows, open };
}

/** The desktop host's window bridge, keeping its windows by label as the host does. */
function fakeHost() {
  const windows = new Map<string, Record<string, unknown>>();
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (method: string, params: Record<string, unknown> = {}) => {
    calls.push([method, params]);
    const label = String(params.label);
    if (method === "window.exists") return windows.has(label);
    if (method === "window.raise") {
      if (!windows.has(label)) throw new Error(`no window labelled ${label}`);
      return null;
    }
    if (method === "window.create") {
      if (windows.has(label)) return { created: false, label };
      windows.set(label, params);
      return { created: true, label };
    }
    throw new Error(`unknown method: ${method}`);
  });
  window.corvelaHost = { invoke };
  return { windows, calls };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("openOutputWindow in a plain browser", () => {
  it("opens the output page in its named window and brings it back without reloading it", () => {
    const { windows } = fakeWindows();
    openOutputWindow("main");
    const projection = windows.get("corvela-main");
    expect(projection?.location.href).toBe(`${location.origin}/output/main`);
    projection!.location.href = "http://localhost:3000/output/main?reloaded=no";
    openOutputWindow("main");
    expect(projection?.location.href).toBe("http://localhost:3000/output/main?reloaded=no");
    expect(projection?.focus).toHaveBeenCalledTimes(2);
    expect([...windows.keys()]).toEqual(["corvela-main"]);
  });

  it("opens the output on the server the page was given", () => {
    const { windows, open } = fakeWindows();
    history.replaceState(null, "", "/?server=http://192.168.1.20:8080");
    openOutputWindow("stage");
    expect(windows.get("corvela-stage")?.location.href).toBe("http://192.168.1.20:8080/output/stage");
    expect(open).toHaveBeenCalledWith("", "corvela-stage", "popup,width=1280,height=720");
  });
});

describe("openOutputWindow in the desktop host", () => {
  it.each<[OutputKind, string, boolean]>([
    ["main", "Corvela — Projection plein écran", false],
    ["stage", "Corvela — Retour scène", true],
    ["stream", "Corvela — Stream transparent (Alpha)", true],
  ])("%s: one window with its label, title, frame and kind to place; a second click raises it", async (kind, title, decorations) => {
    const open = vi.spyOn(window, "open");
    const { windows, calls } = fakeHost();
    openOutputWindow(kind);
    await settle();
    openOutputWindow(kind);
    await settle();
    const label = `output-${kind}`;
    expect(windows.get(label)).toEqual({
      label,
      url: `http://127.0.0.1:8080/output/${kind}`,
      title,
      width: 1280,
      height: 720,
      decorations,
      background: "#000000",
      output: kind,
    });
    expect(calls.map(([method]) => method)).toEqual(["window.exists", "window.create", "window.exists", "window.raise"]);
    expect(calls[3][1]).toEqual({ label });
    expect(open).not.toHaveBeenCalled();
  });

  it("a refused window is reported on the console, not thrown at the button", async () => {
    window.corvelaHost = { invoke: vi.fn(() => Promise.reject(new Error("address not allowed: file:///x"))) };
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(() => openOutputWindow("main")).not.toThrow();
    await settle();
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
