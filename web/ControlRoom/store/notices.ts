// The notice line at the bottom of the control room: one at a time, each
// replacing the one before and leaving on its own timer.
import type { StoreContext } from "./context";

export type ToastTone = "ok" | "warn";

/** A button on a notice, e.g. opening the folder a file was saved to. */
export interface ToastAction {
  label: string;
  run: () => void;
}

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
  action?: ToastAction;
}

export const ToastDurationMs = 3200;
/** A notice with a button stays long enough for the operator to reach it. */
export const ActionToastDurationMs = 8000;

export interface NoticeState {
  toast: Toast | null;
}

export interface NoticeActions {
  notify(text: string, tone?: ToastTone, action?: ToastAction): void;
}

export const initialNotices = (): NoticeState => ({ toast: null });

export function noticeActions({ set, get }: StoreContext): NoticeActions {
  let counter = 0;
  return {
    notify(text, tone = "ok", action) {
      counter += 1;
      const id = counter;
      set({ toast: action ? { id, text, tone, action } : { id, text, tone } });
      setTimeout(
        () => {
          if (get().toast?.id === id) set({ toast: null });
        },
        action ? ActionToastDurationMs : ToastDurationMs,
      );
    },
  };
}
