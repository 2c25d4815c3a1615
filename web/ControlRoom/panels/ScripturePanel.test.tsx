// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { makeDemoBibles } from "../../content/bible/demoBibles";
import { BibleLiveItemId, DefaultBiblePrefs, type BibleVersion, type Item } from "../../content/model";
import { HighlightedText } from "./HighlightedText";
import { ScripturePanel } from "./ScripturePanel";
import { initialControlState, useControlStore } from "../store";

const pristine = useControlStore.getState();
const [lsg, kjv] = makeDemoBibles();

function show() {
  useControlStore.setState({ ...initialControlState(0), ready: true, bibles: [kjv, lsg], biblePrefs: { ...DefaultBiblePrefs } });
  return render(<ScripturePanel />);
}
const entries = () => screen.getAllByTestId("bible-entry");
const liveMarks = () => entries().map((entry) => within(entry).queryByText("LIVE") !== null);

afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

describe("HighlightedText", () => {
  it.each([
    ["L'Éternel est mon berger", "eternel", ["Éternel"]],
    ["Que votre cœur ne se trouble point", "coeur", ["cœur"]],
    ["CŒUR et Cœur", "coeur", ["CŒUR", "Cœur"]],
  ])("%s / %s", (text, query, marks) => {
    const { container } = render(<HighlightedText text={text} query={query} />);
    expect([...container.querySelectorAll("mark")].map((mark) => mark.textContent)).toEqual(marks);
    expect(container.textContent).toBe(text);
  });
});

describe("ScripturePanel", () => {
  it("first show: John 3:16-18 as three slides beside the KJV, sent live as shown, the badge following next", () => {
    show();
    expect(screen.getByTestId("bible-heading").textContent).toBe("Jean 3:16-18");
    expect(entries().map((entry) => within(entry).getByTestId("bible-entry-second").textContent)).toEqual([
      expect.stringContaining("John 3:16KJV"),
      expect.stringContaining("John 3:17KJV"),
      expect.stringContaining("John 3:18KJV"),
    ]);
    fireEvent.click(entries()[1]);
    const state = useControlStore.getState();
    const live = state.items[BibleLiveItemId];
    expect([state.liveItemId, state.live.index, live.title]).toEqual([BibleLiveItemId, 1, "Jean 3:16-18 · LSG + KJV"]);
    expect(state.live.program?.text.reference).toBe("Jean 3:17");
    expect(liveMarks()).toEqual([false, true, false]);
    act(() => useControlStore.getState().next());
    expect(liveMarks()).toEqual([false, false, true]);
    act(() => useControlStore.getState().clear());
    expect(liveMarks()).toEqual([false, false, false]);
  });

  it("choosing Aucune drops the layout switch and the second column at once", () => {
    show();
    expect(screen.queryByTestId("bible-layout")).not.toBeNull();
    fireEvent.change(screen.getByTestId("bible-secondary"), { target: { value: "" } });
    expect(useControlStore.getState().biblePrefs.secondary).toBeNull();
    expect(screen.queryByTestId("bible-layout")).toBeNull();
    expect(screen.queryAllByTestId("bible-entry-second")).toEqual([]);
  });

  it("steps chapters, shows a missing passage without actions, and starts afresh when shown again", () => {
    const { unmount } = show();
    const reference = screen.getByTestId("bible-reference");
    fireEvent.change(reference, { target: { value: "Ps 23" } });
    fireEvent.submit(reference);
    expect(entries()).toHaveLength(6);
    fireEvent.click(screen.getByLabelText("Chapitre suivant"));
    expect(screen.getByTestId("bible-heading").textContent).toBe("Psaumes 23");
    fireEvent.click(screen.getByTestId("bible-group"));
    expect(entries()).toHaveLength(3);
    fireEvent.click(screen.getByLabelText("Chapitre précédent"));
    expect(screen.getByTestId("bible-error").textContent).toContain("Psaumes 22 n'est pas dans LSG (extraits de démonstration");
    expect(screen.queryByTestId("bible-live")).toBeNull();
    unmount();
    render(<ScripturePanel />);
    expect([screen.getByTestId<HTMLInputElement>("bible-reference").value, entries().length]).toEqual(["Jn 3:16-18", 3]);
  });

  it("adds a copy to the programme with its notice", async () => {
    const saveItem = vi.fn(async (_item: Item, _add?: boolean) => {});
    const notify = vi.fn();
    show();
    useControlStore.setState({ saveItem, notify });
    await act(async () => fireEvent.click(screen.getByTestId("bible-programme")));
    const [item, add] = saveItem.mock.calls[0];
    expect([item.id !== BibleLiveItemId, item.title, item.slides.length, add]).toEqual([true, "Jean 3:16-18 · LSG + KJV", 3, true]);
    expect(notify).toHaveBeenCalledWith("Jean 3:16-18 · LSG + KJV ajouté au programme");
  });

  it("searches every version from three letters and opens a result", async () => {
    show();
    fireEvent.click(screen.getByTestId("bible-view-search"));
    const field = screen.getByTestId("bible-search-input");
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: "be" } });
    expect(screen.getByText("Tapez au moins 3 lettres. Les accents et majuscules sont ignorés.")).not.toBeNull();
    fireEvent.change(field, { target: { value: "berger" } });
    const result = await screen.findByTestId("bible-result");
    expect(screen.getAllByTestId("bible-result").map((button) => button.firstChild?.textContent)).toEqual(["Psaumes 23:1 · LSG"]);
    expect(result.querySelector("mark")?.textContent).toBe("berger");
    fireEvent.change(field, { target: { value: "shepherd berger" } });
    expect(await screen.findByText("Aucun verset ne contient tous ces mots.")).not.toBeNull();
    fireEvent.change(field, { target: { value: "shepherd" } });
    await screen.findByText("KJV", { exact: false, selector: ".cr-bible-result-head" });
    fireEvent.click(screen.getByTestId("bible-result"));
    expect(screen.getByTestId("bible-heading").textContent).toBe("Psaumes 23:1");
    expect(entries()).toHaveLength(1);
  });

  it("a long answer lists every result, the rows below the first ones following after", async () => {
    // 70 verses hold "paix": every version is capped at 60, in canonical order.
    const many: BibleVersion = { code: "TST", name: "Test", lang: "fr", source: "test", books: { Ps: [Array.from({ length: 70 }, (_, n) => `Que la paix soit avec toi ${n + 1}`)] } };
    useControlStore.setState({ ...initialControlState(0), ready: true, bibles: [kjv, lsg, many], biblePrefs: { ...DefaultBiblePrefs } });
    render(<ScripturePanel />);
    fireEvent.click(screen.getByTestId("bible-view-search"));
    fireEvent.change(screen.getByTestId("bible-search-input"), { target: { value: "paix soit" } });
    await waitFor(() => expect(screen.getByTestId("bible-results").hasAttribute("data-pending")).toBe(false));
    const heads = screen.getAllByTestId("bible-result").map((button) => button.firstChild?.textContent);
    expect(heads).toEqual(Array.from({ length: 60 }, (_, n) => `Psaumes 1:${n + 1} · TST`));
  });
});
