// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useControlStore } from "../ControlRoom/store";
import { ActionToastDurationMs } from "../ControlRoom/store/notices";
import { downloadFile as save, HostDownloadEvent, saveMadeFile, watchHostDownloads, type Notify } from "./downloadFile";

const pristine = useControlStore.getState();
beforeEach(() => {
  URL.createObjectURL = vi.fn(() => "blob:made-here");
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete window.corvelaHost;
  useControlStore.setState(pristine, true);
});

/** The desktop host's bridge: file.save answers where the file went, unless told to refuse. */
function fakeHost(answers: Record<string, (params: Record<string, unknown>) => unknown> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = vi.fn(async (method: string, params: Record<string, unknown> = {}) => {
    calls.push([method, params]);
    if (answers[method]) return answers[method](params);
    if (method === "file.save") return { path: `/home/ruth/Documents/Corvela/${String(params.name)}`, shown: `~/Documents/Corvela/${String(params.name)}` };
    if (method === "file.showFolder") return null;
    throw new Error(`unknown method: ${method}`);
  });
  window.corvelaHost = { invoke };
  return calls;
}

// The control room's notices, as the control room hands them to the export.
const notify: Notify = (text, tone, action) => useControlStore.getState().notify(text, tone, action);
const downloadFile = (blob: Blob, fileName: string) => save(blob, fileName, notify);
const toast = () => useControlStore.getState().toast;
const clicks = () => vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});

describe("downloadFile in the desktop host", () => {
  it("saves through the bridge, every byte intact, and says where with a button that opens the folder", async () => {
    const click = clicks();
    const calls = fakeHost();
    // Over two slices read apiece and not a multiple of three: the slices must join cleanly.
    const bytes = Buffer.alloc(1_600_001, 0).map((_, i) => (i * 7 + 3) % 256);
    await downloadFile(new Blob([bytes], { type: "application/pdf" }), "culte-du-dimanche.pdf");

    expect(calls.map(([method]) => method)).toEqual(["file.save"]);
    const [, params] = calls[0];
    expect(params.name).toBe("culte-du-dimanche.pdf");
    const received = Buffer.from(String(params.data), "base64");
    expect(received.length).toBe(bytes.length);
    expect(received.equals(bytes)).toBe(true);
    expect(click).not.toHaveBeenCalled();
    expect(URL.createObjectURL).not.toHaveBeenCalled();

    expect(toast()).toMatchObject({ text: "Enregistré dans ~/Documents/Corvela/culte-du-dimanche.pdf", tone: "ok", action: { label: "Ouvrir le dossier" } });
    toast()?.action?.run();
    expect(calls.map(([method, args]) => [method, args])).toEqual([
      ["file.save", params],
      ["file.showFolder", {}],
    ]);
  });

  it("says in a warning why a file could not be saved", async () => {
    fakeHost({
      "file.save": () => {
        throw new Error("le nom contient une barre oblique");
      },
    });
    await downloadFile(new Blob(["x"]), "a/b.png");
    expect(toast()).toMatchObject({ text: "Impossible d'enregistrer a/b.png : le nom contient une barre oblique", tone: "warn" });
    expect(toast()?.action).toBeUndefined();
  });

  it("does not take an answer without a place for a saved file", async () => {
    fakeHost({ "file.save": () => null });
    await downloadFile(new Blob(["x"]), "notes.md");
    expect(toast()).toMatchObject({ text: "Impossible d'enregistrer notes.md : réponse inattendue de l'application", tone: "warn" });
  });

  it("warns when the folder does not open", async () => {
    fakeHost({
      "file.showFolder": () => {
        throw new Error("aucune application n'est installée pour ouvrir les dossiers");
      },
    });
    await downloadFile(new Blob(["x"]), "jean-3-16-square.png");
    toast()?.action?.run();
    await vi.waitFor(() =>
      expect(toast()).toMatchObject({
        text: "Impossible d'ouvrir le dossier ~/Documents/Corvela : aucune application n'est installée pour ouvrir les dossiers",
        tone: "warn",
      }),
    );
  });

  it("announces the downloads the host's engine saved by itself, and stops when unsubscribed", () => {
    vi.useFakeTimers();
    const calls = fakeHost();
    const stop = watchHostDownloads(notify);
    const ended = (detail: unknown) => window.dispatchEvent(new CustomEvent(HostDownloadEvent, { detail }));

    ended({ ok: true, name: "verset.png", path: "/home/ruth/Documents/Corvela/verset (2).png", shown: "~/Documents/Corvela/verset (2).png" });
    expect(toast()).toMatchObject({ text: "Enregistré dans ~/Documents/Corvela/verset (2).png", tone: "ok", action: { label: "Ouvrir le dossier" } });
    toast()?.action?.run();
    expect(calls).toEqual([["file.showFolder", {}]]);
    // The button's notice stays long enough to be reached.
    vi.advanceTimersByTime(ActionToastDurationMs - 1);
    expect(toast()).not.toBeNull();

    ended({ ok: false, name: "verset.png", error: "No space left on device" });
    expect(toast()).toMatchObject({ text: "Impossible d'enregistrer verset.png : No space left on device", tone: "warn" });

    stop();
    ended({ ok: true, name: "autre.png", path: "/x/autre.png", shown: "/x/autre.png" });
    expect(toast()?.text).toBe("Impossible d'enregistrer verset.png : No space left on device");
  });
});

describe("downloadFile in a plain browser", () => {
  it("hands the file to the browser as a download, as before, without a notice", async () => {
    vi.useFakeTimers();
    const click = clicks();
    const blob = new Blob(["# Culte"], { type: "text/markdown" });
    await downloadFile(blob, "culte-du-dimanche.md");
    expect(URL.createObjectURL).toHaveBeenCalledWith(blob);
    expect(click).toHaveBeenCalledTimes(1);
    const link = click.mock.contexts[0] as HTMLAnchorElement;
    expect(link.download).toBe("culte-du-dimanche.md");
    expect(link.href).toBe("blob:made-here");
    expect(link.isConnected).toBe(false);
    expect(toast()).toBeNull();
    vi.advanceTimersByTime(2000);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:made-here");
  });

  it("listens for no host downloads", () => {
    const add = vi.spyOn(window, "addEventListener");
    watchHostDownloads(notify)();
    expect(add).not.toHaveBeenCalledWith(HostDownloadEvent, expect.anything());
  });
});

describe("saveMadeFile", () => {
  it("saves what was made, and says in a warning when it could not be made, in the host and in a browser", async () => {
    const saved: string[] = [];
    const saveFile = async (_blob: Blob, fileName: string) => void saved.push(fileName);
    await saveMadeFile(async () => new Blob(["%PDF-"]), "culte.pdf", saveFile, notify);
    expect(saved).toEqual(["culte.pdf"]);
    expect(toast()).toBeNull();

    for (const host of [false, true]) {
      if (host) fakeHost();
      await saveMadeFile(() => Promise.reject(new Error("police introuvable")), "culte.pdf", saveFile, notify);
      expect(saved).toEqual(["culte.pdf"]);
      expect(toast()).toMatchObject({ text: "Impossible de créer culte.pdf : police introuvable", tone: "warn" });
      useControlStore.setState(pristine, true);
    }
  });
});
