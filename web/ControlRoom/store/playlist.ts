// The service's playlist: library items in order, repeats allowed. Changes
// run one after the other, each on the playlist the one before produced.
import { BibleLiveItemId, MainPlaylistId, type Item, type Playlist } from "../../content/model";
import type { PlaylistSteps, StoreBase, StoreContext } from "./context";

export interface PlaylistState {
  playlist: Playlist;
}

export interface PlaylistActions {
  addToPlaylist(id: string): Promise<void>;
  removeFromPlaylist(position: number): Promise<void>;
  movePlaylist(from: number, to: number): Promise<void>;
}

export function emptyPlaylist(updatedAt: number): Playlist {
  return { id: MainPlaylistId, name: "Programme", itemIds: [], updatedAt };
}

export const initialPlaylist = (): PlaylistState => ({ playlist: emptyPlaylist(0) });

/** The playlist's entries as items, in order; ids with no item are skipped, repeated ids repeat. */
export function playlistItems(items: Record<string, Item>, playlist: Playlist): Item[] {
  return playlist.itemIds.flatMap((id) => (Object.hasOwn(items, id) ? [items[id]] : []));
}

export function playlistSteps({ set, get, localStore }: StoreBase): PlaylistSteps {
  let queue: Promise<unknown> = Promise.resolve();
  return {
    changePlaylist(change, alongside) {
      const run = queue.then(async () => {
        const changed = change(get().playlist);
        if (!changed) return;
        await localStore.putPlaylist(changed);
        set({ ...alongside?.(changed), playlist: changed });
      });
      queue = run.catch(() => {});
      return run;
    },
  };
}

export function playlistActions({ now, changePlaylist }: StoreContext): PlaylistActions {
  return {
    addToPlaylist(id) {
      // The pseudo-item is never stored, so its id would dangle in the saved playlist; saveItem makes a real copy.
      if (id === BibleLiveItemId) return Promise.resolve();
      return changePlaylist((playlist) => ({ ...playlist, itemIds: [...playlist.itemIds, id], updatedAt: now() }));
    },
    removeFromPlaylist(position) {
      return changePlaylist((playlist) => ({
        ...playlist,
        itemIds: playlist.itemIds.filter((_, at) => at !== position),
        updatedAt: now(),
      }));
    },
    movePlaylist(from, to) {
      return changePlaylist((playlist) => {
        const length = playlist.itemIds.length;
        const inside = (position: number) => Number.isInteger(position) && position >= 0 && position < length;
        if (!inside(from) || !inside(to)) return null;
        const itemIds = [...playlist.itemIds];
        const [moved] = itemIds.splice(from, 1);
        itemIds.splice(to, 0, moved);
        return { ...playlist, itemIds, updatedAt: now() };
      });
    },
  };
}
