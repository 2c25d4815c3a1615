// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { openOutputWindow } from "./outputWindows";

afterEach(() => {
  vi.restoreAllMocks();
  history.replaceState(null, "", "/");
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

describe("openOutputWindow", () => {
  it("opens the output page in its named window and brings it back without reloading it", () => {
    const { windows } = fakeWindows();
    openOutputWindow("main");
    const projection = windows.get("corvela-main");
    expect(projection?.location.href).toBe("/output/main");
    projection!.location.href = "http://localhost:3000/output/main";
    openOutputWindow("main");
    expect(projection?.location.href).toBe("http://localhost:3000/output/main");
    expect(projection?.focus).toHaveBeenCalledTimes(2);
    expect([...windows.keys()]).toEqual(["corvela-main"]);
  });

  it("keeps the page's server address", () => {
    const { windows } = fakeWindows();
    history.replaceState(null, "", "/?server=http://192.168.1.20:8080");
    openOutputWindow("stage");
    expect(windows.get("corvela-stage")?.location.href).toBe("/output/stage?server=http%3A%2F%2F192.168.1.20%3A8080");
  });
});
