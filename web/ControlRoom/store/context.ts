// What every slice of the control store is built with: the store's own set and
// get, its dependencies, and the steps that one slice lends the others.
import type { StoreApi } from "zustand";
import type { Playlist } from "../../content/model";
import type { LiveState } from "../../live/state";
import type { ControlLocalStore, ControlState, ControlStore } from "./index";

export interface StoreBase {
  readonly set: StoreApi<ControlStore>["setState"];
  readonly get: () => ControlStore;
  readonly now: () => number;
  readonly localStore: ControlLocalStore;
  /** Sends a state to the server, once the sync client is started; before that, nothing. */
  readonly publish: (live: LiveState) => void;
}

export interface LiveSteps {
  /** Stamps and publishes a change of the live state with `alongside` set in the same change; false when it was too big to send. */
  publishLive(patch: Partial<LiveState>, alongside?: Partial<ControlState>): boolean;
  /** Puts a slide of a library item on air; false when there is no such slide or it was too big to send. */
  sendLive(itemId: string, index: number, alongside?: Partial<ControlState>): boolean;
  /** Another control page's state (or one the server kept meanwhile) becomes what is live here, unstamped and unpublished. */
  adoptLive(live: LiveState): void;
}

export interface PlaylistSteps {
  /** Queues a playlist change; `alongside` gives state to set in the same change once written. Null from `change` leaves it. */
  changePlaylist(change: (playlist: Playlist) => Playlist | null, alongside?: (playlist: Playlist) => Partial<ControlState>): Promise<void>;
}

export interface StoreContext extends StoreBase, LiveSteps, PlaylistSteps {}
