// The control room's one store: the library in memory, the live state it alone
// writes, and the actions that every button, key, palette entry and remote
// command goes through. Views select single fields; handlers call actions
// through getState().
import { create } from "zustand";
import * as localDatabase from "../content/db";
import { seedLibrary } from "../content/demo";
import { BibleLiveItemId, DefaultBiblePrefs, MainPlaylistId, newId, type Background, type BiblePrefs, type BibleVersion, type Item, type MediaAsset, type Playlist } from "../content/model";
import { lookupScripture } from "../content/bible/scripture";
import { readRemoteCommand, type CommandOf, type RemoteCommand, type RemoteCommandType } from "../live/commands";
import { StateLimitBytes, type RefusedMessage, type Role, type ServerMessage, type SyncStatus } from "../live/protocol";
import { isCloudMode, refreshRoomKeys } from "../live/rooms";
import { defaultLiveState, LiveLimits, LiveLookFields, summarizeItem, timerStep, TransitionIds, type LiveLook, type LiveState, type TransitionId } from "../live/state";
import { NoOtherControls, SyncClient, welcomeTakesOver, type OtherControls } from "../live/sync";
import { isRecord } from "../shared/isRecord";
import { SettingKeys, type SettingKey, type SettingValues } from "./settings";

export type ControlTab = "slides" | "bible" | "media";
export const ControlModals = ["palette", "connect", "outputs", "paste", "settings", "export"] as const;
export type ControlModal = (typeof ControlModals)[number];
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

export interface LinkStatus {
  status: SyncStatus;
  clients: number;
}

/** What the export dialog (an item or one scripture slide) or the paste dialog (a song) was opened for. */
export type ExportTarget = { itemId: string } | { slide: Item["slides"][number] };

export interface ControlState {
  ready: boolean;
  items: Record<string, Item>;
  playlist: Playlist;
  selectedId: string | null;
  live: LiveState;
  liveItemId: string | null;
  bibles: BibleVersion[];
  biblePrefs: BiblePrefs;
  media: MediaAsset[];
  tab: ControlTab;
  modal: ControlModal | null;
  exportTarget: ExportTarget | null;
  link: LinkStatus;
  /** The other control rooms connected to the server, as it last said. */
  otherControls: OtherControls;
  toast: Toast | null;
}

export interface ControlActions {
  init(): Promise<void>;
  select(id: string): void;
  setTab(tab: ControlTab): void;
  open(modal: ControlModal | null, target?: ExportTarget | null): void;
  notify(text: string, tone?: ToastTone, action?: ToastAction): void;
  goLive(itemId: string, index: number): void;
  next(): void;
  prev(): void;
  clear(): void;
  toggleBlackout(on?: boolean): void;
  toggleLogo(on?: boolean): void;
  toggleDualLook(on?: boolean): void;
  setTransition(id: TransitionId): void;
  setBackground(background: Background): void;
  setBrand(name: string, tagline: string): void;
  setStageMessage(text: string): void;
  timer(action: string): void;
  showScripture(reference: string, version?: string): boolean;
  previewItem(item: Item): void;
  saveItem(item: Item, addToPlaylist?: boolean): Promise<void>;
  deleteItem(id: string): Promise<void>;
  addToPlaylist(id: string): Promise<void>;
  removeFromPlaylist(position: number): Promise<void>;
  movePlaylist(from: number, to: number): Promise<void>;
  addBible(version: BibleVersion): Promise<void>;
  removeBible(code: string): Promise<void>;
  setBiblePrefs(patch: Partial<BiblePrefs>): void;
  addMedia(asset: MediaAsset): Promise<void>;
  removeMedia(id: string): Promise<void>;
}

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
}

export const ToastDurationMs = 3200;
/** A notice with a button stays long enough for the operator to reach it. */
export const ActionToastDurationMs = 8000;

export const defaultLocalStore: ControlLocalStore = {
  seedLibrary,
  allItems: localDatabase.allItems,
  getPlaylist: localDatabase.getPlaylist,
  allBibles: localDatabase.allBibles,
  allMedia: localDatabase.allMedia,
  getSetting: localDatabase.getSetting,
  putSetting: localDatabase.putSetting,
  putItem: localDatabase.putItem,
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
};

/** The first `limit` UTF-16 code units, without a half surrogate pair at the cut. */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = text.slice(0, limit);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

/** Bytes of a state's (or a slide's) JSON text, as the server counts them against its limit. */
export function stateBytes(state: LiveState | Item["slides"][number]): number {
  const text = JSON.stringify(state);
  // Three bytes per code unit at most: a small state needs no encoding to be known small.
  return text.length * 3 <= StateLimitBytes ? text.length : new TextEncoder().encode(text).length;
}

export function kilobytes(bytes: number): number {
  return Math.ceil(bytes / 1024);
}

export function tooLargeBeforeSending(size: number): string {
  return `Diapositive non envoyée : trop volumineuse pour le serveur (${kilobytes(size)} Ko, limite ${kilobytes(StateLimitBytes)} Ko). Les écrans gardent la précédente.`;
}

export function refusedByServer(message: Pick<RefusedMessage, "size" | "limit">): string {
  const known = (value: unknown) => typeof value === "number" && Number.isFinite(value);
  const size = known(message.size) ? `${kilobytes(message.size)} Ko, ` : "";
  const limit = kilobytes(known(message.limit) ? message.limit : StateLimitBytes);
  return `Diapositive refusée par le serveur : trop volumineuse (${size}limite ${limit} Ko). Les écrans gardent la précédente.`;
}

/** The library item a live state shows, when this library holds it with the same slides; else null. */
export function libraryItemShowing(items: Record<string, Item>, live: LiveState): string | null {
  const summary = live.item;
  if (!isRecord(summary) || typeof summary.id !== "string" || !Object.hasOwn(items, summary.id) || !Array.isArray(summary.slides)) return null;
  const { slides } = items[summary.id];
  const same = slides.length === summary.slides.length && slides.every((slide, at) => isRecord(summary.slides[at]) && summary.slides[at].id === slide.id);
  return same ? summary.id : null;
}

/** The playlist's entries as items, in order; ids with no item are skipped, repeated ids repeat. */
export function playlistItems(items: Record<string, Item>, playlist: Playlist): Item[] {
  return playlist.itemIds.flatMap((id) => (Object.hasOwn(items, id) ? [items[id]] : []));
}

function emptyPlaylist(updatedAt: number): Playlist {
  return { id: MainPlaylistId, name: "Programme", itemIds: [], updatedAt };
}

function lookOf(state: LiveState): LiveLook {
  return Object.fromEntries(LiveLookFields.map((field) => [field, state[field]])) as LiveLook;
}

/** Whether a change touched the look; an action that leaves a field alone keeps the same value, so identity is enough. */
function lookChanged(before: LiveState, after: LiveState): boolean {
  return LiveLookFields.some((field) => before[field] !== after[field]);
}

function isBackground(value: unknown): value is Background {
  if (!isRecord(value)) return false;
  switch (value.type) {
    case "preset":
      return typeof value.id === "string";
    case "color":
      return typeof value.color === "string";
    case "image":
    case "video":
      return typeof value.url === "string" && (value.dim === undefined || typeof value.dim === "number");
    default:
      return false;
  }
}

/** The usable fields of a stored look; a field that does not parse counts as absent. */
function storedLook(value: unknown): Partial<LiveLook> {
  if (!isRecord(value)) return {};
  const look: Partial<LiveLook> = {};
  if (isBackground(value.background)) look.background = value.background;
  if ((TransitionIds as readonly unknown[]).includes(value.transition)) look.transition = value.transition as TransitionId;
  if (typeof value.dualLook === "boolean") look.dualLook = value.dualLook;
  const brand = value.brand;
  if (isRecord(brand) && typeof brand.name === "string" && typeof brand.tagline === "string") {
    look.brand = { name: cutText(brand.name, LiveLimits.brandName), tagline: cutText(brand.tagline, LiveLimits.brandTagline) };
  }
  return look;
}

function storedPrefs(value: unknown): BiblePrefs {
  if (!isRecord(value)) return { ...DefaultBiblePrefs };
  return {
    primary: typeof value.primary === "string" ? value.primary : DefaultBiblePrefs.primary,
    secondary: typeof value.secondary === "string" || value.secondary === null ? value.secondary : DefaultBiblePrefs.secondary,
    layout: value.layout === "split" || value.layout === "stacked" ? value.layout : DefaultBiblePrefs.layout,
  };
}

function byCode(a: BibleVersion, b: BibleVersion): number {
  return a.code < b.code ? -1 : a.code > b.code ? 1 : 0;
}

type CommandActions = { [K in RemoteCommandType]: (store: ControlStore, command: CommandOf<K>) => void };

/** The store action that performs each remote command; the commands and their fields come from live/commands. */
const commandActions: CommandActions = {
  next: (store) => store.next(),
  prev: (store) => store.prev(),
  goto: (store, { index }) => {
    if (store.liveItemId !== null) store.goLive(store.liveItemId, index);
  },
  clear: (store) => store.clear(),
  blackout: (store, { on }) => store.toggleBlackout(on),
  logo: (store, { on }) => store.toggleLogo(on),
  dualLook: (store, { on }) => store.toggleDualLook(on),
  stageMessage: (store, { message }) => store.setStageMessage(message),
  timer: (store, { action }) => store.timer(action),
  bible: (store, { reference, version }) => {
    if (!store.showScripture(reference, version)) store.notify(`Télécommande : « ${reference} » introuvable`, "warn");
  },
};

function performCommand(store: ControlStore, command: RemoteCommand): void {
  // The entry for a type takes that type's command; TypeScript cannot tie the two together in a union.
  const perform = commandActions[command.type] as (store: ControlStore, command: RemoteCommand) => void;
  perform(store, command);
}

export function initialControlState(now: number): ControlState {
  return {
    ready: false,
    items: {},
    playlist: emptyPlaylist(0),
    selectedId: null,
    live: defaultLiveState(now),
    liveItemId: null,
    bibles: [],
    biblePrefs: { ...DefaultBiblePrefs },
    media: [],
    tab: "slides",
    modal: null,
    exportTarget: null,
    link: { status: "connecting", clients: 0 },
    otherControls: NoOtherControls,
    toast: null,
  };
}

export function createControlStore(overrides: Partial<ControlStoreDeps> = {}) {
  const deps: ControlStoreDeps = { ...defaultDeps, ...overrides };
  const { now, localStore } = deps;

  // Held beside the record, not in it: views never see these.
  let syncClient: ControlSyncClient | null = null;
  let toastCounter = 0;
  // Playlist changes run one after the other, each on the playlist the one before produced.
  let playlistQueue: Promise<unknown> = Promise.resolve();
  // Internal steps, filled in by the store's initializer; not part of the record views read.
  let internals!: {
    publishLive: (patch: Partial<LiveState>) => void;
    dispatchCommand: (command: RemoteCommand) => void;
    syncClient: () => ControlSyncClient | null;
  };

  const useStore = create<ControlStore>()((set, get) => {
    /**
     * Merges the patch, stamps it, publishes it and, when the look changed, saves the look in
     * the background. A state the server would refuse is neither shown here nor sent: the
     * operator is told, and what is on air stays what the screens show.
     */
    function publishLive(patch: Partial<LiveState>, alongside: Partial<ControlState> = {}): boolean {
      const before = get().live;
      const live: LiveState = { ...before, ...patch, updatedAt: now() };
      const size = stateBytes(live);
      if (size > StateLimitBytes) {
        get().notify(tooLargeBeforeSending(size), "warn");
        return false;
      }
      set({ ...alongside, live });
      syncClient?.publish(live);
      if (lookChanged(before, live)) localStore.putSetting(SettingKeys.liveLook, lookOf(live)).catch(() => {});
      return true;
    }

    function sendLive(itemId: string, index: number, alongside: Partial<ControlState> = {}): boolean {
      const { items } = get();
      const item = Object.hasOwn(items, itemId) ? items[itemId] : undefined;
      if (!item || !Number.isInteger(index) || index < 0 || index >= item.slides.length) return false;
      const { background: ownBackground, ...slide } = item.slides[index];
      const background = ownBackground ?? item.background;
      return publishLive(
        {
          program: background ? { ...slide, background } : slide,
          next: item.slides[index + 1] ?? null,
          programAt: now(),
          blackout: false,
          logo: false,
          item: summarizeItem(item),
          index,
        },
        { ...alongside, liveItemId: itemId },
      );
    }

    /** Queues a playlist change; `alongside` gives state to set in the same change once written. */
    function changePlaylist(change: (playlist: Playlist) => Playlist | null, alongside?: (playlist: Playlist) => Partial<ControlState>): Promise<void> {
      const run = playlistQueue.then(async () => {
        const changed = change(get().playlist);
        if (!changed) return;
        await localStore.putPlaylist(changed);
        set({ ...alongside?.(changed), playlist: changed });
      });
      playlistQueue = run.catch(() => {});
      return run;
    }

    function dispatchCommand(received: RemoteCommand): void {
      // Wire input, typed only by its message: read again, so that a malformed command is dropped, never thrown on.
      const command = readRemoteCommand(received);
      if (command) performCommand(get(), command);
    }

    /** Another control page's state (or one the server kept meanwhile) becomes what is live here, unstamped and unpublished. */
    function adoptLive(live: LiveState): void {
      set({ live, liveItemId: libraryItemShowing(get().items, live) });
    }

    /**
     * The server kept none of a state sent from here: what is live goes back to the state it
     * keeps, so ON AIR and the previews show what the screens show. A refusal of an older
     * state than the one live here leaves it: the server has had the newer one since.
     */
    function takeRefusal(message: RefusedMessage): void {
      const refusedAt: unknown = message.updatedAt;
      const current = typeof refusedAt !== "number" || refusedAt === get().live.updatedAt;
      if (current && isRecord(message.state) && typeof message.state.updatedAt === "number") adoptLive(message.state);
      get().notify(refusedByServer(message), "warn");
    }

    function listen(client: ControlSyncClient): void {
      client.on((message) => {
        if (message.type === "command") dispatchCommand(message.command);
        else if (message.type === "welcome") {
          // Alone, the page gives the server its show after it (re)connects: same state, same
          // stamp. Beside another control room, or behind a newer state, it takes the server's.
          if (welcomeTakesOver(message)) adoptLive(message.state);
          else client.publish(get().live);
        }
        // Relayed states come from another control page (never this one's own), in the order
        // the server kept them: following them keeps this room's next step on what is on air.
        else if (message.type === "state" && isRecord(message.state) && typeof message.state.updatedAt === "number") adoptLive(message.state);
        else if (message.type === "refused") takeRefusal(message);
      });
      const copyStatus = () =>
        set({ link: { status: client.status, clients: client.clients }, otherControls: client.otherControls ?? NoOtherControls });
      client.onStatus(copyStatus);
      // The client may have settled (no server address) before we listened.
      copyStatus();
    }

    internals = { publishLive, dispatchCommand, syncClient: () => syncClient };

    return {
      ...initialControlState(now()),

      async init() {
        if (get().ready || syncClient) return;
        if (isCloudMode()) refreshRoomKeys().catch(() => {});
        await localStore.seedLibrary();
        const [items, playlist, bibles, media, look, prefs] = await Promise.all([
          localStore.allItems(),
          localStore.getPlaylist(MainPlaylistId),
          localStore.allBibles(),
          localStore.allMedia(),
          localStore.getSetting(SettingKeys.liveLook, undefined),
          localStore.getSetting(SettingKeys.biblePrefs, undefined),
        ]);
        // A second init may have finished while this one waited.
        if (get().ready || syncClient) return;
        const startedAt = now();
        const byId: Record<string, Item> = Object.fromEntries(items.map((item) => [item.id, item]));
        const servicePlaylist = playlist ?? emptyPlaylist(startedAt);
        const live: LiveState = { ...defaultLiveState(startedAt), ...storedLook(look) };
        set({
          ready: true,
          items: byId,
          playlist: servicePlaylist,
          selectedId: playlistItems(byId, servicePlaylist)[0]?.id ?? items[0]?.id ?? null,
          bibles: [...bibles].sort(byCode),
          biblePrefs: storedPrefs(prefs),
          media,
          live,
        });
        const client = deps.createSyncClient("control");
        syncClient = client;
        listen(client);
        client.publish(get().live);
      },

      select(id) {
        set({ selectedId: id, tab: "slides" });
      },

      setTab(tab) {
        set({ tab });
      },

      open(modal, target = null) {
        set({ modal, exportTarget: target });
      },

      notify(text, tone = "ok", action) {
        toastCounter += 1;
        const id = toastCounter;
        set({ toast: action ? { id, text, tone, action } : { id, text, tone } });
        setTimeout(
          () => {
            if (get().toast?.id === id) set({ toast: null });
          },
          action ? ActionToastDurationMs : ToastDurationMs,
        );
      },

      goLive(itemId, index) {
        sendLive(itemId, index);
      },

      next() {
        const { items, liveItemId, live, playlist } = get();
        const liveItem = liveItemId !== null && Object.hasOwn(items, liveItemId) ? items[liveItemId] : undefined;
        const entries = playlistItems(items, playlist);
        if (!liveItem) {
          if (entries.length > 0) sendLive(entries[0].id, 0);
          return;
        }
        if (live.index + 1 < liveItem.slides.length) {
          sendLive(liveItem.id, live.index + 1);
          return;
        }
        // Only from the first occurrence, and an empty entry stops here rather than being skipped.
        const position = entries.findIndex((entry) => entry.id === liveItem.id);
        const following = position >= 0 ? entries[position + 1] : undefined;
        if (following && following.slides.length > 0) sendLive(following.id, 0, { selectedId: following.id });
      },

      prev() {
        const { liveItemId, live } = get();
        if (liveItemId !== null && live.index > 0) sendLive(liveItemId, live.index - 1);
      },

      clear() {
        publishLive({ program: null, next: null, blackout: false, logo: false, index: -1 });
      },

      toggleBlackout(on) {
        publishLive({ blackout: on ?? !get().live.blackout });
      },

      toggleLogo(on) {
        publishLive({ logo: on ?? !get().live.logo });
      },

      toggleDualLook(on) {
        publishLive({ dualLook: on ?? !get().live.dualLook });
      },

      setTransition(id) {
        publishLive({ transition: id });
      },

      setBackground(background) {
        publishLive({ background });
      },

      setBrand(name, tagline) {
        publishLive({ brand: { name: cutText(name, LiveLimits.brandName), tagline: cutText(tagline, LiveLimits.brandTagline) } });
      },

      setStageMessage(text) {
        const { stage } = get().live;
        publishLive({ stage: { timer: stage.timer, message: cutText(text, LiveLimits.stageMessage) } });
      },

      timer(action) {
        const { stage } = get().live;
        publishLive({ stage: { message: stage.message, timer: timerStep(stage.timer, action, now()) } });
      },

      showScripture(reference, version) {
        const { bibles, biblePrefs } = get();
        const lookup = lookupScripture(reference, bibles, version ?? biblePrefs.primary, {
          // An explicit version always gives single-version slides.
          secondaryCode: version === undefined ? biblePrefs.secondary : null,
          layout: biblePrefs.layout,
        });
        if (lookup.error !== undefined) {
          get().notify(lookup.error, "warn");
          return false;
        }
        const at = now();
        const { items, liveItemId } = get();
        const onAir = liveItemId === BibleLiveItemId && Object.hasOwn(items, BibleLiveItemId) ? items[BibleLiveItemId] : null;
        get().previewItem({ id: BibleLiveItemId, kind: "scripture", title: lookup.title, slides: lookup.slides, createdAt: at, updatedAt: at });
        // Too big to send: the passage on air keeps its slides, so the previews still match it.
        if (!sendLive(BibleLiveItemId, 0) && onAir) get().previewItem(onAir);
        return true;
      },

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

      async addMedia(asset) {
        await localStore.putMedia(asset);
        set({ media: [asset, ...get().media.filter((held) => held.id !== asset.id)] });
      },

      async removeMedia(id) {
        await localStore.deleteMedia(id);
        set({ media: get().media.filter((held) => held.id !== id) });
      },
    };
  });

  return Object.assign(useStore, internals);
}

export type ControlStoreHook = ReturnType<typeof createControlStore>;

/** The control room page's store. */
export const useControlStore = createControlStore();
