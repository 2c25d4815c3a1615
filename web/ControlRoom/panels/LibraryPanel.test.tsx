// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BibleLiveItemId, type Item, type Slide } from "../../content/model";
import { columnShares, LibraryPanel } from "./LibraryPanel";
import { initialControlState, useControlStore, type ControlStore } from "../store";

// Counts playlist row draws per item id: every row draw computes its detail line once.
const rowDraws = vi.hoisted(() => new Map<string, number>());
vi.mock("../library", async (importOriginal) => {
  const original = await importOriginal<typeof import("../library")>();
  return {
    ...original,
    playlistRowDetail: (item: Item) => {
      rowDraws.set(item.id, (rowDraws.get(item.id) ?? 0) + 1);
      return original.playlistRowDetail(item);
    },
  };
});

const slide = (id: string): Slide => ({ id, kind: "song", section: "verse", label: "", text: { lines: [`ligne ${id}`] } });
const item = (id: string, title: string, slideCount: number, kind: Item["kind"] = "song"): Item => ({
  id,
  kind,
  title,
  slides: Array.from({ length: slideCount }, (_, n) => slide(`${id}${n}`)),
  createdAt: 1,
  updatedAt: 1,
});

const hymn = item("hymn", "Tu es la lumière", 2);
const notice = item("notice", "Repas", 1, "announcement");
const closing = item("closing", "Envoi", 1);
const verses = item(BibleLiveItemId, "Jean 3:16", 1, "scripture");

const pristine = useControlStore.getState();
const store = () => useControlStore.getState();
const rows = () => screen.queryAllByTestId("playlist-row");
const liveDots = () => rows().map((row) => within(row).queryByTitle("En direct") !== null);

function show(itemIds: string[], over: Partial<ControlStore> = {}) {
  const items = Object.fromEntries([hymn, notice, closing, verses].map((entry) => [entry.id, entry]));
  useControlStore.setState({ ...initialControlState(0), ready: true, items, playlist: { id: "main", name: "Culte du dimanche", itemIds, updatedAt: 1 }, selectedId: "hymn", ...over });
  return render(<LibraryPanel />);
}

beforeEach(() => rowDraws.clear());
afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

describe("playlist", () => {
  it("counts missing entries in the badge but draws no row for them", () => {
    show(["hymn", "deleted-elsewhere", "notice"]);
    expect(screen.getByTestId("playlist-count").textContent).toBe("3");
    expect(rows().map((row) => row.dataset.position)).toEqual(["0", "2"]);
    expect(rows().map((row) => row.textContent)).toEqual(["Tu es la lumièreChant · 2 diapos", "RepasAnnonce · 1 diapo"]);
  });

  it("puts the live dot on both rows of a repeated item and drops it after clear", () => {
    show(["hymn", "notice", "hymn"]);
    expect(liveDots()).toEqual([false, false, false]);
    act(() => store().goLive("hymn", 0));
    expect(liveDots()).toEqual([true, false, true]);
    act(() => store().clear());
    expect(liveDots()).toEqual([false, false, false]);
  });

  it("moves and removes by position without selecting the row", () => {
    const movePlaylist = vi.fn(async () => {});
    const removeFromPlaylist = vi.fn(async () => {});
    show(["hymn", "notice", "hymn"], { selectedId: "notice", movePlaylist, removeFromPlaylist });
    fireEvent.click(within(rows()[2]).getByRole("button", { name: "Monter" }));
    fireEvent.click(within(rows()[0]).getByRole("button", { name: "Descendre" }));
    fireEvent.click(within(rows()[1]).getByRole("button", { name: "Retirer du programme" }));
    expect(movePlaylist.mock.calls).toEqual([
      [2, 1],
      [0, 1],
    ]);
    expect(removeFromPlaylist.mock.calls).toEqual([[1]]);
    expect(store().selectedId).toBe("notice");
    fireEvent.click(within(rows()[2]).getByText("Tu es la lumière"));
    expect(store().selectedId).toBe("hymn");
    expect(rows().map((row) => row.dataset.selected)).toEqual(["true", "false", "true"]);
  });

  it("shows the empty text without entries", () => {
    show([]);
    expect(screen.getByTestId("playlist-empty").textContent).toBe("Ajoutez des éléments depuis la bibliothèque.");
  });

  it.each([
    ["Annonce", "announcement", "Nouvelle annonce"],
    ["Rebours", "countdown", "Compte à rebours 5 min"],
  ])("%s saves a new item and adds it to the playlist", (label, kind, title) => {
    const saveItem = vi.fn(async () => {});
    show([], { saveItem });
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(saveItem).toHaveBeenCalledWith(expect.objectContaining({ kind, title }), true);
  });

  it("a next inside the live item redraws nothing in the column", () => {
    show(["hymn", "notice"]);
    act(() => store().goLive("hymn", 0));
    const commits = vi.fn();
    cleanup();
    render(
      <Profiler id="left" onRender={commits}>
        <LibraryPanel />
      </Profiler>,
    );
    commits.mockClear();
    act(() => store().next());
    expect(store().live.index).toBe(1);
    expect(commits).not.toHaveBeenCalled();
  });

  it("a next into the following item redraws only the rows whose live or selected mark changed", () => {
    show(["hymn", "notice", "closing"]);
    act(() => store().goLive("hymn", 1));
    rowDraws.clear();
    act(() => store().next());
    expect(store().liveItemId).toBe("notice");
    expect(Object.fromEntries(rowDraws)).toEqual({ hymn: 1, notice: 1 });
  });
});

describe("library", () => {
  const libraryTitles = () => screen.queryAllByTestId("library-row").map((row) => row.textContent);

  it("lists real items in French order, searches, and says when nothing matches", () => {
    show([]);
    expect(libraryTitles()).toEqual(["Envoi", "Repas", "Tu es la lumière"]);
    fireEvent.change(screen.getByPlaceholderText("Titre ou paroles…"), { target: { value: "LIGNE HYMN" } });
    expect(libraryTitles()).toEqual(["Tu es la lumière"]);
    fireEvent.change(screen.getByPlaceholderText("Titre ou paroles…"), { target: { value: "jean" } });
    expect(libraryTitles()).toEqual([]);
    expect(screen.getByTestId("library-empty").textContent).toBe("Rien ne correspond.");
  });

  it.each([
    [false, []],
    [true, [["notice"]]],
  ])("deletes only after the confirmation (accepted: %s)", (accepted, calls) => {
    const deleteItem = vi.fn(async () => {});
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(accepted);
    show([], { deleteItem });
    const row = screen.getAllByTestId("library-row").find((entry) => entry.dataset.itemId === "notice")!;
    fireEvent.click(within(row).getByRole("button", { name: "Supprimer de la bibliothèque" }));
    expect(confirm).toHaveBeenCalledWith("Supprimer « Repas » de la bibliothèque ?");
    expect(deleteItem.mock.calls).toEqual(calls);
    confirm.mockRestore();
  });

  it("adds to the playlist without selecting", () => {
    const addToPlaylist = vi.fn(async () => {});
    show([], { addToPlaylist, selectedId: null });
    const row = screen.getAllByTestId("library-row").find((entry) => entry.dataset.itemId === "closing")!;
    fireEvent.click(within(row).getByRole("button", { name: "Ajouter au programme" }));
    expect(addToPlaylist).toHaveBeenCalledWith("closing");
    expect(store().selectedId).toBeNull();
  });
});

describe("the column's share", () => {
  // Bases in px: the two sections shrink in proportion to them when the column is short.
  const px = (share: string) => Number.parseInt(share, 10);
  it.each([
    ["a 15-item service beside a small library asks for more than the library", 15, 5, (p: number, l: number) => p > 2 * l],
    ["a short service beside a large library asks for less", 3, 500, (p: number, l: number) => p < l],
    ["an empty service still keeps three rows", 0, 0, (p: number, l: number) => p === px(columnShares(3, 0).playlist) && l === px(columnShares(0, 3).library)],
    ["a thousand songs ask no more than ten rows", 15, 1000, (p: number, l: number) => l === px(columnShares(15, 10).library) && p > l],
  ])("%s", (_case, playlist, library, holds) => {
    const shares = columnShares(playlist, library);
    expect(holds(px(shares.playlist), px(shares.library))).toBe(true);
  });
});
