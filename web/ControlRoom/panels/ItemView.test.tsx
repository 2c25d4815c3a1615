// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BibleLiveItemId, type Item, type Slide } from "../../content/model";
import { ItemView } from "./ItemView";
import { SlideEditor } from "./SlideEditor";
import { initialControlState, useControlStore } from "../store";

// Counts thumbnail draws per slide id; not memoised, so a card that redraws draws it again.
const thumbnailDraws = vi.hoisted(() => new Map<string, number>());
vi.mock("./SlideThumbnail", () => ({
  SlideThumbnail: ({ slide }: { slide: Slide }) => {
    thumbnailDraws.set(slide.id, (thumbnailDraws.get(slide.id) ?? 0) + 1);
    return <div data-testid="thumbnail" />;
  },
}));

const slide = (id: string, extra: Partial<Slide> = {}): Slide => ({ id, kind: "song", section: "verse", label: `Couplet ${id}`, text: { lines: [`ligne ${id}`] }, ...extra });
const item = (id: string, kind: Item["kind"], slides: Slide[], extra: Partial<Item> = {}): Item => ({ id, kind, title: `Titre ${id}`, slides, createdAt: 1, updatedAt: 1, ...extra });

const song = item("song", "song", [slide("s0"), slide("s1"), slide("s2"), slide("s3")]);
const notice = item("notice", "announcement", [slide("n0", { kind: "announcement", section: "announcement", label: "Annonce", title: "Repas", text: { lines: ["Salle", "", "12 h"] } })]);
const other = item("other", "announcement", [slide("o0", { kind: "announcement", section: "announcement", label: "Annonce", title: "Autre", text: { lines: ["Rien"] } })]);
const countdown = item("count", "countdown", [slide("c0", { kind: "countdown", section: "countdown", label: "5:00", countdownSec: 300, text: { lines: [] } })]);
const lone = item("lone", "song", [slide("l0")]);
const verses = item(BibleLiveItemId, "scripture", [slide("v0", { kind: "scripture", section: "scripture", label: "Jean 3:16", text: { lines: ["Car Dieu…"], reference: "Jean 3:16" } })]);

const pristine = useControlStore.getState();
const cards = () => screen.getAllByTestId("slide-card");
const liveMarks = () => cards().map((card) => within(card).queryByText("LIVE") !== null);

function show(selectedId: string | null, over: Partial<ReturnType<typeof useControlStore.getState>> = {}) {
  const items = Object.fromEntries([song, lone, notice, other, countdown, verses].map((entry) => [entry.id, entry]));
  useControlStore.setState({ ...initialControlState(0), ready: true, items, playlist: { id: "main", name: "Programme", itemIds: ["song", "notice"], updatedAt: 1 }, selectedId, ...over });
  return render(<ItemView />);
}

beforeEach(() => thumbnailDraws.clear());
afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

describe("slide grid", () => {
  it("marks only the live slide, follows next, and drops the mark after clear", () => {
    show("song");
    expect(liveMarks()).toEqual([false, false, false, false]);
    fireEvent.click(within(cards()[1]).getByTestId("slide-card-button"));
    expect(liveMarks()).toEqual([false, true, false, false]);
    act(() => useControlStore.getState().next());
    expect(liveMarks()).toEqual([false, false, true, false]);
    act(() => useControlStore.getState().clear());
    expect(useControlStore.getState().liveItemId).toBe("song");
    expect(liveMarks()).toEqual([false, false, false, false]);
  });

  it("a live change redraws only the two cards whose mark moved", () => {
    show("song");
    act(() => useControlStore.getState().goLive("song", 0));
    thumbnailDraws.clear();
    act(() => useControlStore.getState().next());
    expect(Object.fromEntries(thumbnailDraws)).toEqual({ s0: 1, s1: 1 });
    // A publish that does not move this item's slide redraws none.
    thumbnailDraws.clear();
    act(() => useControlStore.getState().toggleBlackout());
    expect(thumbnailDraws.size).toBe(0);
  });

  it("a click on the live card sends it again with a new programAt", () => {
    show("count");
    fireEvent.click(screen.getByTestId("slide-card-button"));
    const first = useControlStore.getState().live.programAt;
    vi.spyOn(Date, "now").mockReturnValue(first + 5000);
    fireEvent.click(screen.getByTestId("slide-card-button"));
    vi.restoreAllMocks();
    expect(useControlStore.getState().live.programAt).toBe(first + 5000);
    expect(useControlStore.getState().live.program?.countdownSec).toBe(300);
  });

  it("Carte verset opens the export dialog for that slide without touching the live slide", () => {
    show(BibleLiveItemId);
    const before = useControlStore.getState().live;
    fireEvent.click(screen.getByRole("button", { name: "Carte verset" }));
    const state = useControlStore.getState();
    expect([state.modal, state.exportTarget]).toEqual(["export", { slide: verses.slides[0] }]);
    expect(state.live).toBe(before);
  });
});

describe("header", () => {
  it.each([
    ["a song outside the playlist", "lone", ["item-add-to-playlist", "item-lyrics", "item-export"]],
    ["a song in the playlist", "song", ["item-lyrics", "item-export"]],
    ["an announcement in the playlist", "notice", ["item-edit", "item-export"]],
    ["a countdown outside the playlist", "count", ["item-add-to-playlist", "item-edit", "item-export"]],
    ["the scripture pseudo-item", BibleLiveItemId, ["item-save", "item-export"]],
  ])("%s", (_name, id, buttons) => {
    show(id);
    const shown = screen.getAllByRole("button").map((button) => button.dataset.testid).filter((testId) => testId?.startsWith("item-"));
    expect(shown).toEqual(buttons);
  });

  it("the count line names the kind and the number of slides", () => {
    show("notice");
    expect(screen.getByTestId("item-meta").textContent).toBe("Annonce · 1 diapositive · clic = direct, 1–9 au clavier");
  });

  it("the title is saved on blur, trimmed, and never when blank or unchanged", () => {
    const saveItem = vi.fn(async () => {});
    show("song", { saveItem });
    const field = screen.getByLabelText("Titre");
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.blur(field);
    fireEvent.change(field, { target: { value: "Titre song" } });
    fireEvent.blur(field);
    expect(saveItem).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: "  Nouveau titre " } });
    fireEvent.blur(field);
    expect(saveItem).toHaveBeenCalledWith({ ...song, title: "Nouveau titre" });
  });

  it.each([
    ["a library item is saved", "song", "saveItem"],
    ["the scripture pseudo-item is only replaced in memory", BibleLiveItemId, "previewItem"],
  ] as const)("background choice: %s, every per-slide background removed", (_name, id, action) => {
    const calls = { saveItem: vi.fn(async () => {}), previewItem: vi.fn() };
    const withBackgrounds = (entry: Item): Item => ({ ...entry, slides: entry.slides.map((s) => ({ ...s, background: { type: "preset", id: "dawn" } })) });
    show(id, { ...calls });
    const state = useControlStore.getState();
    act(() => useControlStore.setState({ items: { ...state.items, [id]: withBackgrounds(state.items[id]) } }));
    fireEvent.change(screen.getByLabelText("Fond de cet élément"), { target: { value: "ocean" } });
    const [changed] = calls[action].mock.calls[0] as unknown as [Item];
    expect(changed.background).toEqual({ type: "preset", id: "ocean" });
    expect(changed.slides.every((s) => s.background === undefined)).toBe(true);
    expect(calls[action === "saveItem" ? "previewItem" : "saveItem"]).not.toHaveBeenCalled();
  });
});

describe("slide editor", () => {
  it("closes when another item is selected, so it never saves one item's slides into another", () => {
    show("notice");
    fireEvent.click(screen.getByTestId("item-edit"));
    expect(screen.getByTestId("item-edit").getAttribute("aria-pressed")).toBe("true");
    act(() => useControlStore.getState().select("other"));
    expect(screen.queryByTestId("slide-editor")).toBeNull();
    expect(screen.getByTestId("item-edit").getAttribute("aria-pressed")).toBe("false");
  });

  it("saves into the item it was opened for even when handed another, then closes", async () => {
    const saveItem = vi.fn(async () => {});
    useControlStore.setState({ items: { notice, other }, saveItem });
    const onClose = vi.fn();
    const view = render(<SlideEditor item={notice} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText("Titre de la diapositive 1"), { target: { value: "Repas partagé" } });
    view.rerender(<SlideEditor item={other} onClose={onClose} />);
    await act(async () => fireEvent.click(screen.getByTestId("slide-editor-save")));
    expect(saveItem).toHaveBeenCalledTimes(1);
    const [saved] = saveItem.mock.calls[0] as unknown as [Item];
    expect(saved.id).toBe("notice");
    expect(saved.slides.map((s) => [s.label, s.title, s.text.lines])).toEqual([["Repas partagé", "Repas partagé", ["Salle", "12 h"]]]);
    expect(onClose).toHaveBeenCalled();
  });

  it("a failed save leaves the editor open with its copy", async () => {
    const saveItem = vi.fn(async () => {
      throw new Error("écriture refusée");
    });
    show("notice", { saveItem });
    fireEvent.click(screen.getByTestId("item-edit"));
    fireEvent.click(screen.getByTestId("slide-editor-add"));
    await act(async () => fireEvent.click(screen.getByTestId("slide-editor-save")));
    expect(saveItem).toHaveBeenCalled();
    expect(screen.getAllByTestId("slide-editor-row")).toHaveLength(2);
  });

  it("the minutes field clamps what is typed and shows 1 once emptied", () => {
    show("count");
    fireEvent.click(screen.getByTestId("item-edit"));
    const minutes = screen.getByTestId("slide-editor-minutes") as HTMLInputElement;
    expect(minutes.value).toBe("5");
    fireEvent.change(minutes, { target: { value: "200" } });
    expect(minutes.value).toBe("180");
    fireEvent.change(minutes, { target: { value: "" } });
    expect(minutes.value).toBe("1");
  });
});

describe("the band's controls", () => {
  const chorded = item("chorded", "song", [slide("h0", { chords: ["[Bb]Saint, [F]saint"] })], { song: { transpose: 1, capo: 0 } });

  it("show for a song with chords only, with the key it sounds in, and step through the store", () => {
    const setMusic = vi.fn(async () => {});
    show("song");
    expect(screen.queryByTestId("band-music")).toBeNull();
    cleanup();
    show("chorded", { items: { ...Object.fromEntries([song, notice].map((e) => [e.id, e])), chorded }, setMusic });
    expect(screen.getByTestId("band-key").textContent).toBe("Tonalité\u00a0: B");
    expect(within(screen.getByTestId("band-transpose")).getByLabelText("Transposition").textContent).toBe("+1");
    fireEvent.click(screen.getByLabelText("Transposition : plus"));
    fireEvent.click(screen.getByLabelText("Capo : plus"));
    fireEvent.click(screen.getByTestId("band-reset"));
    expect(setMusic.mock.calls).toEqual([
      ["chorded", { transpose: 2 }],
      ["chorded", { capo: 1 }],
      ["chorded", { transpose: 0, capo: 0 }],
    ]);
  });
});
