// The installed Bible versions, sorted by code, and the operator's preferred
// versions and layout, saved in the background.
import { DefaultBiblePrefs, type BiblePrefs, type BibleVersion } from "../../content/model";
import { isRecord } from "../../shared/isRecord";
import { SettingKeys } from "../settings";
import type { StoreContext } from "./context";

export interface BibleState {
  bibles: BibleVersion[];
  biblePrefs: BiblePrefs;
}

export interface BibleActions {
  addBible(version: BibleVersion): Promise<void>;
  removeBible(code: string): Promise<void>;
  setBiblePrefs(patch: Partial<BiblePrefs>): void;
}

export const initialBibles = (): BibleState => ({ bibles: [], biblePrefs: { ...DefaultBiblePrefs } });

export function byCode(a: BibleVersion, b: BibleVersion): number {
  return a.code < b.code ? -1 : a.code > b.code ? 1 : 0;
}

/** Stored preferences, each field that does not parse replaced by its default. */
export function storedPrefs(value: unknown): BiblePrefs {
  if (!isRecord(value)) return { ...DefaultBiblePrefs };
  return {
    primary: typeof value.primary === "string" ? value.primary : DefaultBiblePrefs.primary,
    secondary: typeof value.secondary === "string" || value.secondary === null ? value.secondary : DefaultBiblePrefs.secondary,
    layout: value.layout === "split" || value.layout === "stacked" ? value.layout : DefaultBiblePrefs.layout,
  };
}

export function bibleActions({ set, get, localStore }: StoreContext): BibleActions {
  return {
    async addBible(version) {
      await localStore.putBible(version);
      set({ bibles: [...get().bibles.filter((held) => held.code !== version.code), version].sort(byCode) });
    },
    async removeBible(code) {
      await localStore.deleteBible(code);
      set({ bibles: get().bibles.filter((held) => held.code !== code) });
    },
    setBiblePrefs(patch) {
      const biblePrefs = { ...get().biblePrefs, ...patch };
      set({ biblePrefs });
      localStore.putSetting(SettingKeys.biblePrefs, biblePrefs).catch(() => {});
    },
  };
}
