// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Background, MediaAsset } from "../../content/model";
import type { SyncStatus } from "../../live/protocol";
import { defaultLiveState } from "../../live/state";
import { MediaPanel } from "./MediaPanel";
import { initialControlState, useControlStore } from "../store";

const still: MediaAsset = { id: "m1", name: "vitrail.png", url: "/media/aa.png", type: "image", createdAt: 1 };
const loop: MediaAsset = { id: "m2", name: "boucle.mp4", url: "/media/bb.mp4", type: "video", createdAt: 2 };

/** A stand-in for the browser's request object: records what the panel sends and answers on demand. */
class FakeRequest {
  static made: FakeRequest[] = [];
  upload: { onprogress: ((event: { loaded: number }) => void) | null } = { onprogress: null };
  headers: Record<string, string> = {};
  url = "";
  body: unknown = null;
  status = 0;
  responseText = "";
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  open(method: string, url: string) {
    this.url = `${method} ${url}`;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: unknown) {
    this.body = body;
    FakeRequest.made.push(this);
  }
  answer(status: number, text: string) {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

const pristine = useControlStore.getState();
const fetchSpy = vi.fn(() => Promise.reject(new Error("no network in tests")));
beforeEach(() => {
  FakeRequest.made = [];
  fetchSpy.mockClear();
  vi.stubGlobal("XMLHttpRequest", FakeRequest);
  vi.stubGlobal("fetch", fetchSpy);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  useControlStore.setState(pristine, true);
});

function show(background: Background, media: MediaAsset[] = [loop, still], status: SyncStatus = "online") {
  useControlStore.setState({
    ...initialControlState(0),
    ready: true,
    media,
    link: { status, clients: 1 },
    live: { ...defaultLiveState(0), background },
  });
  render(<MediaPanel />);
}

const tileName = (tile: HTMLElement) => tile.querySelector(".cr-media-tile-name")?.textContent ?? "";

/** The labels of every tile and swatch whose active mark is on. */
function activeMarks(): string[] {
  const tiles = [...screen.queryAllByTestId("media-preset"), ...screen.queryAllByTestId("media-tile")];
  const swatches = screen.queryAllByRole("button", { pressed: true }).filter((button) => button.classList.contains("cr-media-swatch"));
  return [...tiles.filter((tile) => tile.dataset.active === "true").map(tileName), ...swatches.map((swatch) => swatch.getAttribute("aria-label") ?? "")];
}

describe("MediaPanel sections", () => {
  it("lists the presets in table order, the seven colours and the media newest first", () => {
    show({ type: "preset", id: "aurora" });
    expect(screen.getAllByTestId("media-preset").map(tileName)).toEqual(["Aurore", "Nébuleuse", "Aube", "Océan", "Braise", "Minuit", "Forêt"]);
    const swatches = screen.getAllByRole("button").filter((button) => button.classList.contains("cr-media-swatch"));
    expect(swatches.map((swatch) => swatch.getAttribute("aria-label"))).toEqual(["#000000", "#0b0d12", "#111827", "#1e1b4b", "#14532d", "#7f1d1d", "#ffffff"]);
    const tiles = screen.getAllByTestId("media-tile");
    expect(tiles.map(tileName)).toEqual(["boucle.mp4", "vitrail.png"]);
    expect(tiles.map((tile) => tile.querySelector(".cr-media-video-badge") !== null)).toEqual([true, false]);
  });
});

describe("active marks", () => {
  it.each<[string, Background, string[]]>([
    ["a preset", { type: "preset", id: "nebula" }, ["Nébuleuse"]],
    ["an unknown preset, drawn as aurora but not the aurora tile", { type: "preset", id: "gone" }, []],
    ["a colour", { type: "color", color: "#1e1b4b" }, ["#1e1b4b"]],
    ["a colour in capitals", { type: "color", color: "#FFFFFF" }, []],
    ["a medium as the panel sets it", { type: "image", url: "/media/aa.png", dim: 0.35 }, ["vitrail.png"]],
    ["a medium with another dim", { type: "image", url: "/media/aa.png", dim: 0.5 }, []],
    ["a medium without dim", { type: "image", url: "/media/aa.png" }, []],
    ["a medium with its fields in another order", { url: "/media/aa.png", type: "image", dim: 0.35 } as Background, []],
    ["a video address given as an image", { type: "image", url: "/media/bb.mp4", dim: 0.35 }, []],
  ])("%s", (_case, background, marked) => {
    show(background);
    expect(activeMarks()).toEqual(marked);
  });

  it("a click sets the tile's background and moves the mark to it", () => {
    show({ type: "preset", id: "aurora" });
    fireEvent.click(within(screen.getAllByTestId("media-tile")[0]).getByRole("button", { pressed: false, name: /boucle/ }));
    expect(useControlStore.getState().live.background).toEqual({ type: "video", url: "/media/bb.mp4", dim: 0.35 });
    expect(JSON.stringify(useControlStore.getState().live.background)).toBe('{"type":"video","url":"/media/bb.mp4","dim":0.35}');
    expect(screen.getAllByTestId("media-tile")[0].dataset.active).toBe("true");
    expect(screen.getAllByTestId("media-preset")[0].dataset.active).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "#7f1d1d" }));
    expect(useControlStore.getState().live.background).toEqual({ type: "color", color: "#7f1d1d" });
    fireEvent.click(screen.getAllByTestId("media-preset")[6].querySelector("button")!);
    expect(useControlStore.getState().live.background).toEqual({ type: "preset", id: "forest" });
  });

  it("removing the live medium keeps the live background, marks nothing and asks no server", async () => {
    const live = { type: "image", url: "/media/aa.png", dim: 0.35 } as const;
    show(live);
    fireEvent.click(within(screen.getAllByTestId("media-tile")[1]).getByTestId("media-remove"));
    // The removal waits for the database, which a loaded machine makes slow.
    await act(() => vi.waitFor(() => expect(useControlStore.getState().media.map((asset) => asset.id)).toEqual(["m2"])));
    expect(useControlStore.getState().live.background).toEqual(live);
    expect(activeMarks()).toEqual([]);
    expect(FakeRequest.made).toEqual([]);
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});

describe("importing", () => {
  it.each<[SyncStatus, boolean, string]>([
    ["online", true, "Déposez vos fonds (images, boucles vidéo MP4/WebM)"],
    ["connecting", false, "Démarrez le serveur local pour importer des médias"],
    ["local", false, "Démarrez le serveur local pour importer des médias"],
    ["denied", false, "Démarrez le serveur local pour importer des médias"],
  ])("with the link %s the buttons are enabled: %s", (status, enabled, emptyText) => {
    show({ type: "preset", id: "aurora" }, [], status);
    const chooser = screen.getByTestId("media-file-input") as HTMLInputElement;
    const opened = vi.spyOn(chooser, "click").mockImplementation(() => {});
    const empty = screen.getByTestId("media-empty") as HTMLButtonElement;
    const importButton = screen.getByTestId("media-import") as HTMLButtonElement;
    expect(empty.textContent).toBe(emptyText);
    expect([importButton.disabled, empty.disabled]).toEqual([!enabled, !enabled]);
    fireEvent.click(importButton);
    fireEvent.click(empty);
    expect(opened).toHaveBeenCalledTimes(enabled ? 2 : 0);
    expect(chooser.accept).toBe("image/png,image/jpeg,image/webp,image/gif,video/mp4,video/webm,video/quicktime");
    expect(chooser.multiple).toBe(true);
  });

  it("sends chosen files one at a time as raw bodies, shows a bar per file and puts each new medium first", async () => {
    show({ type: "preset", id: "aurora" }, [still]);
    const chooser = screen.getByTestId("media-file-input") as HTMLInputElement;
    const first = new File([new Uint8Array(1000)], "fond.webm", { type: "video/webm" });
    const second = new File([new Uint8Array(400)], "sans-type", { type: "" });
    fireEvent.change(chooser, { target: { files: [first, second] } });

    expect(FakeRequest.made).toHaveLength(1);
    const [request] = FakeRequest.made;
    expect(request.url).toMatch(/^POST .*\/api\/media$/);
    expect(request.body).toBe(first);
    expect(request.headers).toEqual({ "content-type": "video/webm" });
    expect((screen.getByTestId("media-import") as HTMLButtonElement).disabled).toBe(true);
    act(() => request.upload.onprogress?.({ loaded: 250 }));
    const bars = screen.getAllByRole("progressbar");
    expect(bars.map((bar) => [bar.getAttribute("aria-label"), bar.getAttribute("aria-valuenow"), bar.getAttribute("aria-valuemax")])).toEqual([
      ["fond.webm", "250", "1000"],
      ["sans-type", "0", "400"],
    ]);

    await act(async () => request.answer(200, '{"url":"/media/cc.webm"}'));
    await vi.waitFor(() => expect(FakeRequest.made).toHaveLength(2));
    expect(FakeRequest.made[1].headers).toEqual({ "content-type": "" });
    await act(async () => FakeRequest.made[1].answer(200, '{"url":"/media/dd.png"}'));

    await vi.waitFor(() => expect(screen.queryByTestId("media-progress")).toBeNull());
    expect(screen.getAllByTestId("media-tile").map(tileName)).toEqual(["sans-type", "fond.webm", "vitrail.png"]);
    expect(useControlStore.getState().media.slice(0, 2).map((asset) => [asset.url, asset.type])).toEqual([
      ["/media/dd.png", "image"],
      ["/media/cc.webm", "video"],
    ]);
    expect((screen.getByTestId("media-import") as HTMLButtonElement).disabled).toBe(false);
    expect(chooser.value).toBe("");
  });

  it("keeps a running batch's bars and busy mark when the tab is left and shown again", async () => {
    show({ type: "preset", id: "aurora" }, []);
    const loopFile = new File([new Uint8Array(2000)], "longue-boucle.mp4", { type: "video/mp4" });
    fireEvent.change(screen.getByTestId("media-file-input"), { target: { files: [loopFile] } });
    act(() => FakeRequest.made[0].upload.onprogress?.({ loaded: 500 }));
    cleanup();
    render(<MediaPanel />);
    expect((screen.getByTestId("media-import") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole("progressbar", { name: "longue-boucle.mp4" }).getAttribute("aria-valuenow")).toBe("500");
    await act(async () => FakeRequest.made[0].answer(200, '{"url":"/media/ee.mp4"}'));
    await vi.waitFor(() => expect(screen.getAllByTestId("media-tile").map(tileName)).toEqual(["longue-boucle.mp4"]));
    expect((screen.getByTestId("media-import") as HTMLButtonElement).disabled).toBe(false);
    expect(FakeRequest.made).toHaveLength(1);
  });

  it("takes files dropped on the media section, and ignores drops while the link is down", async () => {
    show({ type: "preset", id: "aurora" }, [], "local");
    const section = screen.getByTestId("media-section");
    const dropped = new File([new Uint8Array(10)], "glisse.png", { type: "image/png" });
    const dataTransfer = { types: ["Files"], files: [dropped], dropEffect: "" };
    fireEvent.drop(section, { dataTransfer });
    expect(FakeRequest.made).toEqual([]);

    act(() => useControlStore.setState({ link: { status: "online", clients: 1 } }));
    fireEvent.dragOver(section, { dataTransfer });
    expect(section.classList.contains("is-dragging")).toBe(true);
    fireEvent.drop(section, { dataTransfer });
    expect(section.classList.contains("is-dragging")).toBe(false);
    expect(FakeRequest.made.map((request) => request.body)).toEqual([dropped]);
    await act(async () => FakeRequest.made[0].answer(415, '{"error":"Format"}'));
    await vi.waitFor(() => expect(useControlStore.getState().toast?.text).toBe("glisse.png : format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MOV)"));
    expect(useControlStore.getState().media).toEqual([]);
  });
});
