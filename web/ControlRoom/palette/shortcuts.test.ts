// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import { putItems, putPlaylist } from "../../content/db";
import type { Item } from "../../content/model";
import { decideShortcut, handleShortcut, ShortcutReference, shortcutTarget, type ShortcutAction, type ShortcutTarget } from "./shortcuts";
import { createControlStore, defaultLocalStore } from "../store";
import type { ControlModal } from "../store/view";

type Modifier = "ctrl" | "meta" | "alt" | "shift";

const keyEvent = (key: string, modifiers: readonly Modifier[] = []) => ({
  key,
  ctrlKey: modifiers.includes("ctrl"),
  metaKey: modifiers.includes("meta"),
  altKey: modifiers.includes("alt"),
  shiftKey: modifiers.includes("shift"),
});

const command = (type: "next" | "prev" | "clear" | "blackout" | "logo" | "dualLook"): ShortcutAction => ({ type: "command", command: { type } });
const openPalette: ShortcutAction = { type: "open", modal: "palette" };
const close: ShortcutAction = { type: "open", modal: null };

describe("decideShortcut", () => {
  // key, modifiers, target, overlay → action, default prevented
  const cases: [string, Modifier[], ShortcutTarget, ControlModal | null, ShortcutAction | null, boolean][] = [
    // Ctrl/Cmd+K everywhere, toggling the palette and replacing another overlay.
    ["k", ["ctrl"], "page", null, openPalette, true],
    ["K", ["ctrl", "shift"], "page", null, openPalette, true],
    ["k", ["meta"], "field", null, openPalette, true],
    ["k", ["ctrl"], "field", "connect", openPalette, true],
    ["k", ["ctrl"], "field", "palette", close, true],
    ["k", [], "page", null, null, false],
    // An overlay takes Escape and leaves every other key to itself.
    ["Escape", [], "field", "settings", close, false],
    ["Escape", [], "page", "palette", close, false],
    [" ", [], "field", "palette", null, false],
    ["ArrowRight", [], "page", "paste", null, false],
    ["b", [], "page", "connect", null, false],
    // Text fields keep their keys; Ctrl, Cmd and Alt block, Shift does not.
    ["ArrowRight", [], "field", null, null, false],
    [" ", [], "field", null, null, false],
    ["Escape", [], "field", null, null, false],
    ["d", ["ctrl"], "page", null, null, false],
    ["b", ["alt"], "page", null, null, false],
    ["ArrowRight", ["meta"], "page", null, null, false],
    ["D", ["shift"], "page", null, command("dualLook"), false],
    ["B", ["shift"], "page", null, command("blackout"), false],
    // The key table and its prevented defaults.
    ["ArrowRight", [], "page", null, command("next"), true],
    ["PageDown", [], "page", null, command("next"), true],
    [" ", [], "page", null, command("next"), true],
    ["ArrowLeft", [], "page", null, command("prev"), true],
    ["PageUp", [], "page", null, command("prev"), true],
    ["Escape", [], "page", null, command("clear"), false],
    ["b", [], "page", null, command("blackout"), false],
    ["l", [], "page", null, command("logo"), false],
    ["L", [], "page", null, command("logo"), false],
    ["d", [], "page", null, command("dualLook"), false],
    ["1", [], "page", null, { type: "slide", index: 0 }, false],
    // Shift+digit is how some layouts type a digit.
    ["9", ["shift"], "page", null, { type: "slide", index: 8 }, false],
    ["0", [], "page", null, null, false],
    ["ArrowDown", [], "page", null, null, false],
    ["x", [], "page", null, null, false],
  ];

  it.each(cases)("%s %j in %s with %s open", (key, modifiers, target, overlay, action, preventDefault) => {
    expect(decideShortcut(keyEvent(key, modifiers), target, overlay, true)).toEqual({ action, preventDefault });
  });

  it("ignores every key, Ctrl+K included, until the store is ready", () => {
    for (const [key, modifiers] of [["k", ["ctrl"]], ["ArrowRight", []], ["Escape", []], ["1", []]] as const) {
      expect(decideShortcut(keyEvent(key, modifiers), "page", null, false)).toEqual({ action: null, preventDefault: false });
    }
  });
});

describe("the key reference", () => {
  it("shows each keyed action's caps and wording in the registry's order, the digits after the steps and the palette last", () => {
    // Keys and wording apart: the dialog draws the keys as caps.
    expect(ShortcutReference.map(({ keys, label }) => [keys, label])).toEqual([
      ["→ / Espace", "Diapositive suivante (enchaîne l'élément suivant)"],
      ["←", "Diapositive précédente"],
      ["1 … 9", "Aller à la diapositive n"],
      ["Échap", "Effacer (fond seul)"],
      ["B", "Noir"],
      ["L", "Logo"],
      ["D", "Dual-Look"],
      ["Ctrl / ⌘ + K", "Palette de commandes"],
    ]);
  });
});

describe("shortcutTarget", () => {
  it("counts text fields, select boxes and content-editable elements, not other controls", () => {
    document.body.innerHTML = `
      <input id="text"><input id="search" type="search"><input id="number" type="number">
      <input id="box" type="checkbox"><textarea id="area"></textarea><select id="pick"></select>
      <div contenteditable="true"><span id="inside">x</span></div><div contenteditable="false" id="off"></div>
      <button id="button">b</button>`;
    const kind = (id: string) => shortcutTarget(document.getElementById(id));
    expect(["text", "search", "number", "area", "pick", "inside"].map(kind)).toEqual(Array(6).fill("field"));
    expect(["box", "off", "button"].map(kind)).toEqual(Array(3).fill("page"));
    expect(shortcutTarget(window)).toBe("page");
  });
});

describe("handleShortcut on a store", () => {
  const slides = (n: number) => Array.from({ length: n }, (_, at) => ({ id: `s${at}`, kind: "announcement" as const, section: "announcement" as const, label: `${at + 1}`, text: { lines: [`ligne ${at}`] } }));
  const item = (id: string, count: number): Item => ({ id, kind: "announcement", title: id, slides: slides(count), createdAt: 1, updatedAt: 1 });

  async function started() {
    await putItems([item("two", 2), item("three", 3)]);
    await putPlaylist({ id: "main", name: "Culte", itemIds: ["three", "two"], updatedAt: 1 });
    const store = createControlStore({
      now: () => 1000,
      localStore: { ...defaultLocalStore, seedLibrary: async () => {} },
      createSyncClient: () => ({ status: "local", clients: 0, publish() {}, on: () => () => {}, onStatus: () => () => {} }),
    });
    await store.getState().init();
    return store;
  }

  const press = (store: Awaited<ReturnType<typeof started>>, key: string, modifiers: Modifier[] = [], target: EventTarget = document.body) => {
    const event = new KeyboardEvent("keydown", { ...keyEvent(key, modifiers), bubbles: true, cancelable: true });
    Object.defineProperty(event, "target", { value: target });
    handleShortcut(event, store);
    return event;
  };

  it("sends the selected item's slides by digit, not the live item's, and ignores a digit beyond them", async () => {
    const store = await started();
    press(store, "ArrowRight");
    expect(store.getState()).toMatchObject({ liveItemId: "three", live: { index: 0 } });
    store.getState().select("two");
    press(store, "3");
    expect(store.getState()).toMatchObject({ liveItemId: "three", live: { index: 0 } });
    press(store, "2");
    expect(store.getState()).toMatchObject({ liveItemId: "two", live: { index: 1 } });
  });

  it("prevents the default of Space, toggles through the command table and opens the palette over a dialog", async () => {
    const store = await started();
    expect(press(store, " ").defaultPrevented).toBe(true);
    expect(press(store, "B", ["shift"]).defaultPrevented).toBe(false);
    expect(store.getState().live.blackout).toBe(true);
    store.getState().open("paste");
    press(store, "k", ["ctrl"], document.createElement("textarea"));
    expect(store.getState().modal).toBe("palette");
    press(store, "Escape");
    expect(store.getState().modal).toBeNull();
    // Escape closed the overlay and did not clear the program slide.
    expect(store.getState().live.program).not.toBeNull();
  });
});
