// One preset background for a whole item, or none to follow the global one.
import { Image } from "lucide-react";
import { BibleLiveItemId, type Item } from "../../content/model";
import { BackgroundPresets } from "../../render/backgroundPresets";
import { FieldSelect } from "../../ui";
import { itemWithBackground, pickerValue } from "../editing";
import { useControlStore } from "../store";
import "./ItemBackgroundPicker.css";

export interface ItemBackgroundPickerProps {
  item: Item;
}

const presetOptions = Object.entries(BackgroundPresets).map(([id, preset]) => ({ id, name: preset.name }));

export function ItemBackgroundPicker({ item }: ItemBackgroundPickerProps) {
  const choose = (value: string) => {
    const changed = itemWithBackground(item, value === "" ? undefined : { type: "preset", id: value });
    const { previewItem, saveItem } = useControlStore.getState();
    // The pseudo-item is never stored: its new look shows when one of its slides is next sent live.
    if (item.id === BibleLiveItemId) previewItem(changed);
    // A failed write leaves the item as it was; nothing to report.
    else saveItem(changed).catch(() => {});
  };
  return (
    <label className="cr-background-picker" title="Fond de cet élément">
      <Image size={16} aria-hidden />
      <FieldSelect aria-label="Fond de cet élément" data-testid="item-background" value={pickerValue(item)} onChange={(event) => choose(event.target.value)}>
        <option value="">Fond global</option>
        {presetOptions.map((preset) => (
          <option key={preset.id} value={preset.id}>
            {preset.name}
          </option>
        ))}
      </FieldSelect>
    </label>
  );
}
