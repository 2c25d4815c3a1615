// The control room's window-wide keys: what one key-down does, decided from the
// event's fields, where it came from and what is open, so that the decision
// can be checked without a page. ShortcutHandler.ts listens and performs.
import { actionsAt, performCommand, PressedActions, type PressedEntry, type RemoteCommand } from "../../live/actions";
import { useEffect, useState } from "react";
import type { ControlStoreHook } from "../store";
import type { ControlModal } from "../store/view";

/** Where a key came from: a place that types text keeps its keys. */
export type ShortcutTarget = "field" | "page";

export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type ShortcutAction =
  /** The overlay to show, or null to close the one that is open. */
  | { type: "open"; modal: "palette" | null }
  | { type: "command"; command: RemoteCommand }
  /** A slide of the selected item, by position. */
  | { type: "slide"; index: number };

export interface ShortcutDecision {
  action: ShortcutAction | null;
  preventDefault: boolean;
}

export interface ShortcutKey {
  keys: readonly string[];
  command: RemoteCommand;
  preventDefault: boolean;
}

/** The single keys that move the show, one per pressed action; the digits 1 to 9 come on top. */
export const ShortcutKeys: readonly ShortcutKey[] = PressedActions.map(({ type, key }) => ({ keys: key.keys, command: { type }, preventDefault: key.preventDefault }));

export interface ShortcutReferenceEntry {
  keys: string;
  label: string;
}

const referenceOf = (action: PressedEntry): ShortcutReferenceEntry => ({ keys: action.key.caps.join(" / "), label: action.reference ?? action.short });

// The room's own keys beside the actions': the digits follow the steps, the palette comes last.
const SlideDigits: ShortcutReferenceEntry = { keys: "1 … 9", label: "Aller à la diapositive n" };
const PaletteKeys: ShortcutReferenceEntry = { keys: "Ctrl / ⌘ + K", label: "Palette de commandes" };

/** The list the settings dialog shows the operator, in its order (only the keys an action shows are named: the page keys are left out on purpose). */
export const ShortcutReference: readonly ShortcutReferenceEntry[] = [
  ...actionsAt("step").map(referenceOf),
  SlideDigits,
  ...PressedActions.filter((action) => action.place !== "step").map(referenceOf),
  PaletteKeys,
];

const Nothing: ShortcutDecision = { action: null, preventDefault: false };

// Inputs that take no typed text do not keep the keys.
const NotTyped = ["checkbox", "radio", "button", "submit", "reset", "image", "file", "color", "range"];
const TextFields = [`input${NotTyped.map((type) => `:not([type="${type}"])`).join("")}`, "textarea", "select", '[contenteditable="true"]'].join(", ");

export function shortcutTarget(target: EventTarget | null): ShortcutTarget {
  return target instanceof Element && target.closest(TextFields) !== null ? "field" : "page";
}

export function decideShortcut(event: ShortcutKeyEvent, target: ShortcutTarget, overlay: ControlModal | null, ready: boolean): ShortcutDecision {
  // The loading screen has nothing to drive yet.
  if (!ready) return Nothing;
  const command = event.ctrlKey || event.metaKey;
  // Everywhere, fields and dialogs included: the one key that always reaches the palette.
  if (command && (event.key === "k" || event.key === "K")) {
    return { action: { type: "open", modal: overlay === "palette" ? null : "palette" }, preventDefault: true };
  }
  if (overlay !== null) return event.key === "Escape" ? { action: { type: "open", modal: null }, preventDefault: false } : Nothing;
  // Shift alone does not block: Shift+B is still blackout, and digits need it on some layouts.
  if (target === "field" || command || event.altKey) return Nothing;
  const entry = ShortcutKeys.find(({ keys }) => keys.includes(event.key));
  if (entry) return { action: { type: "command", command: entry.command }, preventDefault: entry.preventDefault };
  if (/^[1-9]$/.test(event.key)) return { action: { type: "slide", index: Number(event.key) - 1 }, preventDefault: false };
  return Nothing;
}

export function performShortcut(action: ShortcutAction, store: ControlStoreHook): void {
  const state = store.getState();
  switch (action.type) {
    case "open":
      state.open(action.modal);
      break;
    case "command":
      performCommand(state, action.command);
      break;
    case "slide":
      // The selected item, not the live one: pick a song in the library, press 1, it goes live.
      if (state.selectedId !== null) state.goLive(state.selectedId, action.index);
      break;
  }
}

/** One key-down of the window, decided and performed. */
export function handleShortcut(event: KeyboardEvent, store: ControlStoreHook): void {
  const { ready, modal } = store.getState();
  const decision = decideShortcut(event, shortcutTarget(event.target), modal, ready);
  if (decision.preventDefault) event.preventDefault();
  if (decision.action) performShortcut(decision.action, store);
}

/** Whether the keys are paused because a text field has the focus: the transport says so. */
export function useShortcutsPaused(): boolean {
  const [paused, setPaused] = useState(() => typeof document !== "undefined" && shortcutTarget(document.activeElement) === "field");
  useEffect(() => {
    // After focusout the focus has not moved yet: read it once it has.
    const read = () => queueMicrotask(() => setPaused(shortcutTarget(document.activeElement) === "field"));
    document.addEventListener("focusin", read);
    document.addEventListener("focusout", read);
    return () => {
      document.removeEventListener("focusin", read);
      document.removeEventListener("focusout", read);
    };
  }, []);
  return paused;
}
