// What the operator has open: the selected item, the centre tab and the
// overlay, with what an export or paste dialog was opened for.
import type { Item } from "../../content/model";
import type { StoreContext } from "./context";

export type ControlTab = "slides" | "bible" | "media";
export const ControlModals = ["palette", "connect", "outputs", "paste", "settings", "export", "import"] as const;
export type ControlModal = (typeof ControlModals)[number];

/** What the export dialog (an item or one scripture slide) or the paste dialog (a song) was opened for. */
export type ExportTarget = { itemId: string } | { slide: Item["slides"][number] };

export interface ViewState {
  selectedId: string | null;
  tab: ControlTab;
  modal: ControlModal | null;
  exportTarget: ExportTarget | null;
}

export interface ViewActions {
  select(id: string): void;
  setTab(tab: ControlTab): void;
  open(modal: ControlModal | null, target?: ExportTarget | null): void;
}

export const initialView = (): ViewState => ({ selectedId: null, tab: "slides", modal: null, exportTarget: null });

export function viewActions({ set }: StoreContext): ViewActions {
  return {
    select(id) {
      set({ selectedId: id, tab: "slides" });
    },
    setTab(tab) {
      set({ tab });
    },
    open(modal, target = null) {
      set({ modal, exportTarget: target });
    },
  };
}
