// The control room's one store: the library in memory, the live state it alone
// writes, and the actions that every button, key, palette entry and remote
// command goes through. Each concern is a slice of its own file; they are
// composed here with the store's dependencies. Views select single fields;
// handlers call actions through getState().
import { create } from "zustand";
import * as localDatabase from "../../content/db";
import { seedLibrary } from "../../content/demo";
import { MainPlaylistId, type BibleVersion, type Item, type MediaAsset, type Playlist } from "../../content/model";
import { handleRemoteCommand } from "../../live/actions";
import type { Role, ServerMessage, SyncStatus } from "../../live/protocol";
import { isCloudMode, refreshRoomKeys } from "../../live/rooms";
import { defaultLiveState, type LiveState } from "../../live/state";
import { SyncClient, type OtherControls } from "../../live/sync";
import { SettingKeys, type SettingKey, type SettingValues } from "../settings";
import { bibleActions, byCode, initialBibles, storedPrefs, type BibleActions, type BibleState } from "./bibles";
import type { StoreBase } from "./context";
import { initialLibrary, libraryActions, type LibraryActions, type LibraryState } from "./library";
import { initialLink, listen, type CommandHandler, type LinkState } from "./link";
import { initialMedia, mediaActions, type MediaActions, type MediaState } from "./media";
import { initialNotices, noticeActions, type NoticeActions, type NoticeState } from "./notices";
import { emptyPlaylist, initialPlaylist, playlistActions, playlistItems, playlistSteps, type PlaylistActions, type PlaylistState } from "./playlist";
import { initialShow, liveSteps, showActions, storedLook, type ShowActions, type ShowState } from "./show";
import { initialView, viewActions, type ViewActions, type ViewState } from "./view";

export type ControlState = { ready: boolean } & ShowState & LibraryState & PlaylistState & BibleState & MediaState & ViewState & LinkState & NoticeState;

export type ControlActions = {
  init(): Promise<void>;
  /** Reads the library back from the local store after it was replaced whole (a restore). */
  reloadLibrary(): Promise<void>;
} & ShowActions & LibraryActions & PlaylistActions & BibleActions & MediaActions & ViewActions & NoticeActions;

export type ControlStore = ControlState & ControlActions;

/** The part of a sync client the store uses; tests hand in a fake. */
export interface ControlSyncClient {
  readonly status: SyncStatus;
  readonly clients: number;
  /** Absent from clients that are never told of other control pages. */
  readonly otherControls?: OtherControls;
  publish(state: LiveState): void;
  on(listener: (message: ServerMessage) => void): () => void;
  onStatus(listener: () => void): () => void;
}

/** The local-store operations the store calls; every write rejects when it fails. */
export interface ControlLocalStore {
  seedLibrary(): Promise<void>;
  allItems(): Promise<Item[]>;
  getPlaylist(id: string): Promise<Playlist | undefined>;
  allBibles(): Promise<BibleVersion[]>;
  allMedia(): Promise<MediaAsset[]>;
  /** What comes back is unchecked: the store parses it before use. */
  getSetting(key: SettingKey, fallback: undefined): Promise<unknown>;
  putSetting<K extends SettingKey>(key: K, value: SettingValues[K]): Promise<void>;
  putItem(item: Item): Promise<void>;
  /** In one transaction: all of them, or none. */
  putItems(items: readonly Item[]): Promise<void>;
  deleteItem(id: string): Promise<void>;
  putPlaylist(playlist: Playlist): Promise<void>;
  putBible(version: BibleVersion): Promise<void>;
  deleteBible(code: string): Promise<void>;
  putMedia(asset: MediaAsset): Promise<void>;
  deleteMedia(id: string): Promise<void>;
}

export interface ControlStoreDeps {
  createSyncClient: (role: Role) => ControlSyncClient;
  now: () => number;
  localStore: ControlLocalStore;
  /** Performs a command received from a remote on the store. */
  handleCommand: CommandHandler;
}

export const defaultLocalStore: ControlLocalStore = {
  seedLibrary,
  allItems: localDatabase.allItems,
  getPlaylist: localDatabase.getPlaylist,
  allBibles: localDatabase.allBibles,
  allMedia: localDatabase.allMedia,
  getSetting: localDatabase.getSetting,
  putSetting: localDatabase.putSetting,
  putItem: localDatabase.putItem,
  putItems: localDatabase.putItems,
  deleteItem: localDatabase.deleteItem,
  putPlaylist: localDatabase.putPlaylist,
  putBible: localDatabase.putBible,
  deleteBible: localDatabase.deleteBible,
  putMedia: localDatabase.putMedia,
  deleteMedia: localDatabase.deleteMedia,
};

const defaultDeps: ControlStoreDeps = {
  createSyncClient: (role) => new SyncClient(role),
  now: () => Date.now(),
  localStore: defaultLocalStore,
  handleCommand: handleRemoteCommand,
};

export function initialControlState(now: number): ControlState {
  return {
    ready: false,
    ...initialShow(now),
    ...initialLibrary(),
    ...initialPlaylist(),
    ...initialBibles(),
    ...initialMedia(),
    ...initialView(),
    ...initialLink(),
    ...initialNotices(),
  };
}

export function createControlStore(overrides: Partial<ControlStoreDeps> = {}) {
  const deps: ControlStoreDeps = { ...defaultDeps, ...overrides };
  const { now, localStore } = deps;
  // Held beside the record, not in it: views never see it.
  let syncClient: ControlSyncClient | null = null;

  return create<ControlStore>()((set, get) => {
    const base: StoreBase = { set, get, now, localStore, publish: (live) => syncClient?.publish(live) };
    const context = { ...base, ...liveSteps(base), ...playlistSteps(base) };

    let starting: Promise<void> | null = null;

    /** What the local store holds, as the store's state. */
    async function readStored() {
      const [items, playlist, bibles, media, look, prefs] = await Promise.all([
        localStore.allItems(),
        localStore.getPlaylist(MainPlaylistId),
        localStore.allBibles(),
        localStore.allMedia(),
        localStore.getSetting(SettingKeys.liveLook, undefined),
        localStore.getSetting(SettingKeys.biblePrefs, undefined),
      ]);
      return {
        look: storedLook(look),
        library(at: number) {
          const byId: Record<string, Item> = Object.fromEntries(items.map((item) => [item.id, item]));
          const servicePlaylist = playlist ?? emptyPlaylist(at);
          return {
            items: byId,
            playlist: servicePlaylist,
            selectedId: playlistItems(byId, servicePlaylist)[0]?.id ?? items[0]?.id ?? null,
            bibles: [...bibles].sort(byCode),
            biblePrefs: storedPrefs(prefs),
            media,
          };
        },
      };
    }

    return {
      ...initialControlState(now()),
      ...showActions(context),
      ...libraryActions(context),
      ...playlistActions(context),
      ...bibleActions(context),
      ...mediaActions(context),
      ...viewActions(context),
      ...noticeActions(context),

      async reloadLibrary() {
        const stored = await readStored();
        const { selectedId } = get();
        const library = stored.library(now());
        set({ ...library, selectedId: selectedId && library.items[selectedId] ? selectedId : library.selectedId });
        // The restored look (background, transition, the church's name) goes on air as any change of it does.
        if (Object.keys(stored.look).length > 0) context.publishLive(stored.look);
      },

      init() {
        // One start however often it is asked for; a failed one may be tried again.
        starting ??= (async () => {
          if (get().ready || syncClient) return;
          if (isCloudMode()) refreshRoomKeys().catch(() => {});
          await localStore.seedLibrary();
          const stored = await readStored();
          const startedAt = now();
          set({ ready: true, ...stored.library(startedAt), live: { ...defaultLiveState(startedAt), ...stored.look } });
          const client = deps.createSyncClient("control");
          syncClient = client;
          listen(context, client, deps.handleCommand);
          client.publish(get().live);
        })().catch((error: unknown) => {
          starting = null;
          throw error;
        });
        return starting;
      },
    };
  });
}

export type ControlStoreHook = ReturnType<typeof createControlStore>;

/** The control room page's store. */
export const useControlStore = createControlStore();
