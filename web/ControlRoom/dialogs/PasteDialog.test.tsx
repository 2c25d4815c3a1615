// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { lyricsToText } from "../../content/lyrics";
import type { Item } from "../../content/model";
import { PasteDialog } from "./PasteDialog";
import { initialControlState, useControlStore } from "../store";
import type { ExportTarget } from "../store/view";

const song: Item = {
  id: "song",
  kind: "song",
  title: "Ancien titre",
  background: { type: "preset", id: "ember" },
  slides: [
    { id: "a", kind: "song", section: "verse", label: "Couplet 1", text: { lines: ["Première", "Deuxième"] } },
    { id: "b", kind: "song", section: "chorus", label: "Refrain", text: { lines: ["Alléluia"] } },
  ],
  createdAt: 1,
  updatedAt: 1,
};

const pristine = useControlStore.getState();

function openDialog(target: ExportTarget | null, saveItem: (item: Item, add?: boolean) => Promise<void> = async () => {}, items: Record<string, Item> = { song }) {
  const calls = { saveItem: vi.fn(saveItem), notify: vi.fn() };
  useControlStore.setState({ ...initialControlState(0), ready: true, items, modal: "paste", exportTarget: target, ...calls });
  render(<PasteDialog />);
  return calls;
}

const text = () => screen.getByTestId("paste-text") as HTMLTextAreaElement;
const cardCaptions = () => screen.queryAllByTestId("paste-card").map((card) => card.textContent);

afterEach(() => {
  cleanup();
  useControlStore.setState(pristine, true);
});

describe("paste dialog", () => {
  it("edits a song: its text, the update saved in place without the playlist, the notice, then closes", async () => {
    const calls = openDialog({ itemId: "song" });
    expect(screen.getByRole("dialog", { name: "Modifier les paroles" })).toBeTruthy();
    expect(text().value).toBe(lyricsToText(song));
    expect(document.activeElement).toBe(text());
    expect(cardCaptions()).toEqual(["1. Couplet 1", "2. Refrain"]);

    fireEvent.change(text(), { target: { value: `${text().value}\n\nPont\nEncore` } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Mettre à jour" })));

    const [saved, add] = calls.saveItem.mock.calls[0];
    expect(add).toBe(false);
    expect(saved).toMatchObject({ id: "song", title: "Ancien titre", background: { type: "preset", id: "ember" }, createdAt: 1 });
    expect(saved.slides.map((slide) => [slide.kind, slide.label])).toEqual([
      ["song", "Couplet 1"],
      ["song", "Refrain"],
      ["song", "Pont"],
    ]);
    expect(calls.notify).toHaveBeenCalledWith("Paroles mises à jour");
    expect(useControlStore.getState().modal).toBeNull();
  });

  it("creates a song: re-split on every option change, saved with the add flag under the effective title", async () => {
    const calls = openDialog(null);
    expect(screen.getByRole("dialog", { name: "Smart Auto-Split & Paste" })).toBeTruthy();
    expect(screen.getByText("L'aperçu apparaît ici pendant que vous collez.")).toBeTruthy();
    const create = screen.getByRole("button", { name: "Créer les diapositives" }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);

    fireEvent.change(text(), { target: { value: "Mon chant\n\nun\ndeux\ntrois\nquatre" } });
    expect(cardCaptions()).toEqual(["1. Couplet 1"]);
    expect((screen.getByTestId("paste-title") as HTMLInputElement).placeholder).toBe("Mon chant");
    fireEvent.change(screen.getByTestId("paste-lines"), { target: { value: "2" } });
    expect(cardCaptions()).toEqual(["1. Couplet 1 (1/2)", "2. Couplet 1 (2/2)"]);
    expect(screen.getByTestId("paste-summary").textContent).toBe("2 diapositives · chant détecté");

    await act(async () => fireEvent.click(create));
    const [saved, add] = calls.saveItem.mock.calls[0];
    expect(add).toBe(true);
    expect(saved).toMatchObject({ kind: "song", title: "Mon chant" });
    expect(calls.notify).toHaveBeenCalledWith("« Mon chant » créé · 2 diapositives");
    expect(useControlStore.getState().modal).toBeNull();
  });

  it("a failed save leaves the dialog open with its text and says nothing", async () => {
    const calls = openDialog(null, async () => {
      throw new Error("écriture refusée");
    });
    useControlStore.setState({ open: vi.fn() });
    fireEvent.change(text(), { target: { value: "une ligne" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Créer les diapositives" })));
    expect(calls.saveItem).toHaveBeenCalled();
    expect(calls.notify).not.toHaveBeenCalled();
    expect(useControlStore.getState().open).not.toHaveBeenCalled();
    expect(text().value).toBe("une ligne");
    expect((screen.getByRole("button", { name: "Créer les diapositives" }) as HTMLButtonElement).disabled).toBe(false);
  });

  describe("with a translation", () => {
    const translation = () => screen.getByTestId("paste-translation") as HTMLTextAreaElement;
    const pairs = () => screen.queryAllByTestId("paste-pair").map((row) => row.textContent);

    it("pairs the verses, says when the counts differ, and saves both languages", async () => {
      const calls = openDialog(null);
      fireEvent.change(text(), { target: { value: "Grâce\n\nCouplet 1\nÔ grâce immense\n\nRefrain\nGloire à toi\n\nCouplet 2\nDans la nuit" } });
      fireEvent.change(screen.getByTestId("paste-second-lang"), { target: { value: "EN" } });
      fireEvent.change(translation(), { target: { value: "Verse 1\nAmazing grace\n\nVerse 2\nIn the night" } });
      expect(pairs()).toEqual(["Couplet 1Ô grâce immenseAmazing grace", "RefrainGloire à toi— sans traduction —", "Couplet 2Dans la nuitIn the night"]);
      expect(screen.getByTestId("paste-translation-notice").textContent).toBe("Le texte compte 3 blocs, la traduction 2 blocs. Sans traduction : Refrain.");

      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Créer les diapositives" })));
      const [saved] = calls.saveItem.mock.calls[0];
      expect(saved.languages).toEqual(["fr", "en"]);
      expect(saved.slides.map((slide) => slide.secondary ?? null)).toEqual([{ lines: ["Amazing grace"], lang: "en" }, null, { lines: ["In the night"], lang: "en" }]);
    });

    it("the lyrics editor opens on both languages, and an emptied translation saves a one-language song", async () => {
      const bilingual: Item = {
        ...song,
        languages: ["fr", "en"],
        slides: [{ ...song.slides[0], text: { ...song.slides[0].text, lang: "fr" }, secondary: { lines: ["First", "Second"], lang: "en" } }, song.slides[1]],
      };
      const calls = openDialog({ itemId: "song" }, undefined, { song: bilingual });
      expect(translation().value).toBe("Couplet 1\nFirst\nSecond");
      expect(pairs()).toEqual(["Couplet 1PremièreFirst", "RefrainAlléluia— sans traduction —"]);

      fireEvent.change(translation(), { target: { value: "" } });
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Mettre à jour" })));
      const [saved] = calls.saveItem.mock.calls[0];
      expect(saved.languages).toBeUndefined();
      expect(saved.slides.every((slide) => slide.secondary === undefined)).toBe(true);
    });
  });
});
