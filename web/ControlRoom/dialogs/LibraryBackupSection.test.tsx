// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BackupFormatVersion, makeBackup, type LibrarySnapshot } from "../../content/backup/backupFile";
import { snapshotLibrary } from "../../content/backup/libraryBackup";
import { closeDatabase, putItem } from "../../content/db";
import type { Item } from "../../content/model";
import { initialControlState, useControlStore } from "../store";
import { LibraryBackupSection, dayText, sizeText } from "./LibraryBackupSection";
import { strToU8, zipSync } from "fflate";

const pristine = useControlStore.getState();

// jsdom's Blob has no arrayBuffer(), which browsers have.
Blob.prototype.arrayBuffer ??= function (this: Blob) {
  return new Promise<ArrayBuffer>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(this);
  });
};

const song = (id: string, title: string): Item => ({ id, kind: "song", title, slides: [{ id: `${id}-1`, kind: "song", section: "verse", label: "Couplet 1", text: { lines: [title] } }], createdAt: 1, updatedAt: 2 });
const saved: LibrarySnapshot = {
  items: [song("a", "Ô Dieu de vérité"), song("b", "Rendons gloire")],
  playlists: [{ id: "main", name: "Culte", itemIds: ["b", "a"], updatedAt: 3 }],
  bibles: [],
  settings: [],
  media: [],
};

const listAnswer = (backups: unknown[]) => new Response(JSON.stringify({ backups }), { status: 200 });

async function mount(fetchAnswer: (url: string) => Response | Promise<Response> = () => listAnswer([])) {
  await putItem(song("old", "Chant d'avant"));
  const notify = vi.fn();
  useControlStore.setState({ ...initialControlState(0), ready: true, items: { old: song("old", "Chant d'avant") }, notify });
  const fetchCalls: string[] = [];
  vi.stubGlobal("fetch", async (url: string) => {
    fetchCalls.push(url);
    return fetchAnswer(url);
  });
  render(<LibraryBackupSection />);
  return { notify, fetchCalls };
}

const choose = (bytes: Uint8Array, name = "sauvegarde.zip") =>
  act(async () => fireEvent.change(screen.getByTestId("settings-backup-file"), { target: { files: [new File([bytes as BlobPart], name)] } }));

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  useControlStore.setState(pristine, true);
  await closeDatabase();
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase("corvela");
    request.onsuccess = request.onerror = () => resolve();
  });
});

describe("restoring a chosen file", () => {
  it("says what will be replaced, replaces it, reloads the library and says what came back", async () => {
    const { notify } = await mount();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    await choose(await makeBackup(saved, "1.0.0", Date.UTC(2027, 0, 3, 12)));
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(confirm.mock.calls[0][0]).toMatch(/bibliothèque actuelle \(1 élément \(dont 1 chant\)\) sera remplacée par celle de la sauvegarde \(2 éléments \(dont 2 chants\), 1 liste\)/);
    expect(confirm.mock.calls[0][0]).toMatch(/du 3 janvier 2027/);
    expect(notify).toHaveBeenCalledWith("Bibliothèque restaurée : 2 éléments (dont 2 chants), 1 liste");
    expect(Object.keys(useControlStore.getState().items).sort()).toEqual(["a", "b"]);
    expect(useControlStore.getState().playlist.itemIds).toEqual(["b", "a"]);
    expect((await snapshotLibrary()).items.map((item) => item.id).sort()).toEqual(["a", "b"]);
  });

  it("writes nothing when the operator says no", async () => {
    const { notify } = await mount();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await choose(await makeBackup(saved, "1.0.0", 1));
    await waitFor(() => expect(confirm).toHaveBeenCalled());
    await waitFor(() => expect((screen.getByTestId("settings-backup-restore") as HTMLButtonElement).disabled).toBe(false));
    expect(notify).not.toHaveBeenCalled();
    expect((await snapshotLibrary()).items.map((item) => item.id)).toEqual(["old"]);
    expect(Object.keys(useControlStore.getState().items)).toEqual(["old"]);
  });

  it("refuses a file of a newer version without asking", async () => {
    const { notify } = await mount();
    const confirm = vi.spyOn(window, "confirm");
    const newer = zipSync({ "manifest.json": strToU8(JSON.stringify({ format: "corvela-backup", formatVersion: BackupFormatVersion + 1, appVersion: "9.9.9" })) });
    await choose(newer);
    await waitFor(() => expect(notify).toHaveBeenCalled());
    expect(notify.mock.calls[0]).toEqual([expect.stringMatching(/version plus récente de Corvela \(9\.9\.9/), "warn"]);
    expect(confirm).not.toHaveBeenCalled();
    expect((await snapshotLibrary()).items.map((item) => item.id)).toEqual(["old"]);
  });
});

describe("the server's daily copies", () => {
  it("are listed with their dates and sizes, and one restores from the server", async () => {
    const file = await makeBackup(saved, "1.0.0", 1);
    const { notify, fetchCalls } = await mount((url) =>
      url.endsWith("/api/backups")
        ? listAnswer([
            { name: "corvela-2027-01-04.zip", date: "2027-01-04", size: 2_500_000 },
            { name: "corvela-2027-01-05.zip", date: "2027-01-05", size: 900 },
          ])
        : new Response(file as BlobPart, { status: 200 }),
    );
    vi.spyOn(window, "confirm").mockReturnValue(true);
    const copies = await screen.findAllByRole("listitem");
    expect(copies.map((copy) => copy.querySelector("span")?.textContent)).toEqual(["5 janvier 2027 · 1 Ko", "4 janvier 2027 · 2,4 Mo"]);
    await act(async () => fireEvent.click(screen.getByTestId("settings-backup-copy-2027-01-04")));
    await waitFor(() => expect(notify).toHaveBeenCalledWith("Bibliothèque restaurée : 2 éléments (dont 2 chants), 1 liste"));
    expect(fetchCalls.at(-1)).toMatch(/\/api\/backups\/corvela-2027-01-04\.zip$/);
  });

  it("say when the server cannot be reached", async () => {
    await mount(() => Promise.reject(new TypeError("Failed to fetch")));
    expect(await screen.findByText(/Serveur local injoignable/)).toBeTruthy();
  });
});

describe("texts", () => {
  it.each([
    [900, "1 Ko"],
    [1536 * 1024, "1,5 Mo"],
    [50 * 1024 * 1024, "50 Mo"],
  ])("%i bytes are %s", (bytes, text) => expect(sizeText(bytes)).toBe(text));

  it("reads a server date as that local day", () => expect(dayText("2027-12-31")).toBe("31 décembre 2027"));
});
