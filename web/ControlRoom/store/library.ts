// The library in memory: every item by id, written through to the local store.
import { BibleLiveItemId, newId, type Item } from "../../content/model";
import type { StoreContext } from "./context";
import { playlistItems } from "./playlist";

export interface LibraryState {
  items: Record<string, Item>;
}

export interface LibraryActions {
  /** Holds an item in memory only, e.g. the scripture pseudo-item. */
  previewItem(item: Item): void;
  saveItem(item: Item, addToPlaylist?: boolean): Promise<void>;
  /** New items in one write, e.g. an import: all of them or, when the write fails, none. */
  importItems(items: readonly Item[]): Promise<void>;
  deleteItem(id: string): Promise<void>;
}

export const initialLibrary = (): LibraryState => ({ items: {} });

export function libraryActions({ set, get, now, localStore, sendLive, changePlaylist }: StoreContext): LibraryActions {
  return {
    previewItem(item) {
      set({ items: { ...get().items, [item.id]: item } });
    },

    async saveItem(item, addToPlaylist = false) {
      // The pseudo-item stays live under its own id; the library gets a copy.
      const saved: Item = { ...item, id: item.id === BibleLiveItemId ? newId() : item.id, updatedAt: now() };
      await localStore.putItem(saved);
      set({ items: { ...get().items, [saved.id]: saved }, selectedId: saved.id });
      if (addToPlaylist) await get().addToPlaylist(saved.id);
      const { liveItemId, live } = get();
      if (liveItemId === saved.id && live.index >= 0 && saved.slides.length > 0) {
        sendLive(saved.id, Math.min(live.index, saved.slides.length - 1));
      }
    },

    async importItems(items) {
      if (items.length === 0) return;
      await localStore.putItems(items);
      const held = { ...get().items };
      for (const item of items) held[item.id] = item;
      set({ items: held });
    },

    async deleteItem(id) {
      await localStore.deleteItem(id);
      await changePlaylist(
        (playlist) => ({ ...playlist, itemIds: playlist.itemIds.filter((entry) => entry !== id), updatedAt: now() }),
        (playlist) => {
          const { items, selectedId } = get();
          const remaining = { ...items };
          delete remaining[id];
          const nextSelected = selectedId === id ? (playlistItems(remaining, playlist)[0]?.id ?? null) : selectedId;
          return { items: remaining, selectedId: nextSelected };
        },
      );
    },
  };
}
