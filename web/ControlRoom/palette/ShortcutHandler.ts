// The control room's one key listener on the window, for the life of the page.
import { useEffect } from "react";
import { useControlStore, type ControlStoreHook } from "../store";
import { handleShortcut } from "./shortcuts";

export function useShortcutHandler(store: ControlStoreHook = useControlStore): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => handleShortcut(event, store);
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [store]);
}
