// The control room's saved settings: the keys in the local store's "settings"
// table and what each one holds. The store reads them back through its own
// parsers, so a stored value of another shape counts as absent.
import type { BiblePrefs } from "../content/model";
import type { LiveLook } from "../live/state";

export const SettingKeys = { liveLook: "live.look", biblePrefs: "bible.prefs" } as const;

export interface SettingValues {
  "live.look": LiveLook;
  "bible.prefs": BiblePrefs;
}
export type SettingKey = keyof SettingValues;
