// The export dialog on what the control room holds: the item or slide it was
// opened for, the playlist, the brand, and the control room's notices.
import { ExportDialog } from "../../export/ExportDialog";
import { useControlStore } from "../store";

const close = () => useControlStore.getState().open(null);

export function ControlExportDialog() {
  const target = useControlStore((s) => s.exportTarget);
  const items = useControlStore((s) => s.items);
  const playlist = useControlStore((s) => s.playlist);
  const brand = useControlStore((s) => s.live.brand.name);
  const notify = useControlStore((s) => s.notify);
  const item = target && "itemId" in target && Object.hasOwn(items, target.itemId) ? items[target.itemId] : undefined;
  const slide = target && "slide" in target ? target.slide : undefined;
  return <ExportDialog item={item} slide={slide} playlist={playlist} items={items} brand={brand} notify={notify} onClose={close} />;
}
