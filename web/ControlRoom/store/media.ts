// The media library: uploaded images and videos, newest first.
import type { MediaAsset } from "../../content/model";
import type { StoreContext } from "./context";

export interface MediaState {
  media: MediaAsset[];
}

export interface MediaActions {
  addMedia(asset: MediaAsset): Promise<void>;
  removeMedia(id: string): Promise<void>;
}

export const initialMedia = (): MediaState => ({ media: [] });

export function mediaActions({ set, get, localStore }: StoreContext): MediaActions {
  return {
    async addMedia(asset) {
      await localStore.putMedia(asset);
      set({ media: [asset, ...get().media.filter((held) => held.id !== asset.id)] });
    },
    async removeMedia(id) {
      await localStore.deleteMedia(id);
      set({ media: get().media.filter((held) => held.id !== id) });
    },
  };
}
