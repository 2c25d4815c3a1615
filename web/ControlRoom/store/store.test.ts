import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import { allItems, closeDatabase, getPlaylist, getSetting, putBible, putItems, putPlaylist, putSetting } from "../../content/db";
import { demoBibles } from "../../content/bible/demoBibles";
import type { BibleVersion, Item, MediaAsset, Slide } from "../../content/model";
import type { ServerMessage, SyncStatus, WelcomeMessage } from "../../live/protocol";
import { defaultLiveState, summarizeItem, type LiveState } from "../../live/state";
import { NoOtherControls, type OtherControls } from "../../live/sync";
import { Actions, handleRemoteCommand, type RemoteCommand, type RemoteCommandType } from "../../live/actions";
import { createControlStore, defaultLocalStore, type ControlLocalStore, type ControlSyncClient } from "./index";
import { cutText } from "./limits";
import { playlistItems } from "./playlist";

class FakeSync implements ControlSyncClient {
  status: SyncStatus = "connecting";
  clients = 0;
  otherControls: OtherControls = NoOtherControls;
  role = "";
  published: LiveState[] = [];
  private listeners = new Set<(message: ServerMessage) => void>();
  private statusListeners = new Set<() => void>();
  publish(state: LiveState) {
    this.published.push(state);
  }
  on(listener: (message: ServerMessage) => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  onStatus(listener: () => void) {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  }
  receive(message: ServerMessage) {
    for (const listener of this.listeners) listener(message);
  }
  report(status: SyncStatus, clients: number, otherControls: OtherControls = NoOtherControls) {
    this.status = status;
    this.clients = clients;
    this.otherControls = otherControls;
    for (const listener of this.statusListeners) listener();
  }
}

const slide = (id: string, extra: Partial<Slide> = {}): Slide => ({ id, kind: "song", section: "verse", label: id, text: { lines: [`ligne ${id}`] }, ...extra });
const item = (id: string, slideIds: string[], extra: Partial<Item> = {}): Item => ({
  id,
  kind: "song",
  title: `Titre ${id}`,
  slides: slideIds.map((s) => slide(s)),
  createdAt: 1,
  updatedAt: 1,
  ...extra,
});

// A two-slide song, two one-slide songs and an empty item.
const fixture = (): Item[] => [item("A", ["a0", "a1"]), item("B", ["b0"]), item("C", ["c0"]), item("E", [])];

interface SetupOptions {
  items?: Item[];
  playlist?: string[] | null;
  localStore?: Partial<ControlLocalStore>;
  seed?: boolean;
}

async function setup({ items = fixture(), playlist = ["A", "B"], localStore = {}, seed = false }: SetupOptions = {}) {
  if (items.length > 0) await putItems(items);
  if (playlist) await putPlaylist({ id: "main", name: "Culte", itemIds: playlist, updatedAt: 1 });
  const clock = { t: 10_000 };
  const sync = new FakeSync();
  const store = createControlStore({
    now: () => clock.t,
    createSyncClient: (role) => {
      sync.role = role;
      return sync;
    },
    localStore: { ...defaultLocalStore, ...(seed ? {} : { seedLibrary: async () => {} }), ...localStore },
  });
  await store.getState().init();
  return { store, sync, clock, state: () => store.getState() };
}

type Setup = Awaited<ReturnType<typeof setup>>;

/** A command as a remote's arrives: through the sync client. */
function remoteCommand({ sync }: Setup, command: RemoteCommand) {
  sync.receive({ type: "command", command });
}

/** [live item id, index] as the outputs see it, checking that the store published exactly that state. */
function onAir({ state, sync }: Setup): [string | null, number] {
  expect(sync.published.at(-1)).toBe(state().live);
  return [state().live.item?.id ?? null, state().live.index];
}

afterEach(async () => {
  vi.useRealTimers();
  await closeDatabase();
  globalThis.indexedDB = new IDBFactory();
});

describe("init", () => {
  it("seeds an empty library, selects the first entry and publishes once as control", async () => {
    const t = await setup({ items: [], playlist: null, seed: true });
    const { playlist, items, selectedId, bibles, ready, live } = t.state();
    expect(ready).toBe(true);
    expect(playlist.name).toBe("Culte du dimanche");
    expect(Object.keys(items)).toHaveLength(5);
    expect(selectedId).toBe(playlist.itemIds[0]);
    expect(bibles.map((b) => b.code)).toEqual(["KJV", "LSG"]);
    expect(live.program).toBeNull();
    expect(t.sync.role).toBe("control");
    expect(t.sync.published).toEqual([live]);
    await t.state().init();
    expect(t.sync.published).toHaveLength(1);
  });

  it("two overlapping inits start one client and publish once", async () => {
    const clients: FakeSync[] = [];
    const store = createControlStore({
      createSyncClient: () => {
        clients.push(new FakeSync());
        return clients.at(-1)!;
      },
      localStore: { ...defaultLocalStore, seedLibrary: async () => {} },
    });
    await Promise.all([store.getState().init(), store.getState().init()]);
    expect(clients).toHaveLength(1);
    expect(clients[0].published).toHaveLength(1);
  });

  it("without a stored playlist uses an empty one named Programme and selects the first item", async () => {
    const t = await setup({ items: [item("X", ["x0"])], playlist: null });
    expect(t.state().playlist).toEqual({ id: "main", name: "Programme", itemIds: [], updatedAt: 10_000 });
    expect(t.state().selectedId).toBe("X");
  });

  it("restores the look and Bible preferences after a restart, with nothing live", async () => {
    const first = await setup();
    const s = first.state();
    s.setBackground({ type: "color", color: "#112233" });
    s.setTransition("zoom");
    s.toggleDualLook();
    s.setBrand("Église", "Soyez les bienvenus");
    s.setChordNotation("fr");
    s.setSongLanguage("stream", "first");
    s.setSongLanguage("lower-third", "second");
    s.goLive("A", 1);
    s.toggleBlackout(true);
    s.setStageMessage("Prière");
    s.setBiblePrefs({ secondary: null, layout: "stacked" });
    const look = { background: { type: "color", color: "#112233" }, transition: "zoom", dualLook: false, brand: { name: "Église", tagline: "Soyez les bienvenus" }, chordNotation: "fr", songLanguages: { stream: "first", "lower-third": "second" } };
    await vi.waitFor(async () => expect(await getSetting("live.look", null)).toEqual(look));
    await vi.waitFor(async () => expect(await getSetting("bible.prefs", null)).toEqual({ primary: "LSG", secondary: null, layout: "stacked" }));

    const second = await setup({ items: [], playlist: null });
    const live = second.state().live;
    expect({ background: live.background, transition: live.transition, dualLook: live.dualLook, brand: live.brand, chordNotation: live.chordNotation, songLanguages: live.songLanguages }).toEqual(look);
    expect(live).toMatchObject({ program: null, index: -1, blackout: false, logo: false, stage: { message: "" } });
    expect(second.state().biblePrefs).toEqual({ primary: "LSG", secondary: null, layout: "stacked" });
  });

  it("ignores look fields that do not parse", async () => {
    await putSetting("live.look", { background: { type: "laser" }, transition: "spin", dualLook: "oui", brand: { name: "Nom" }, chordNotation: "de" } as never);
    const { live } = (await setup()).state();
    const defaults = defaultLiveState(0);
    expect([live.background, live.transition, live.dualLook, live.brand, live.chordNotation]).toEqual([defaults.background, defaults.transition, defaults.dualLook, defaults.brand, undefined]);
  });

  it("keeps only the song language choices it knows", async () => {
    await putSetting("live.look", { songLanguages: { stream: "fr", main: "second", projector: "first", stage: "both" } } as never);
    expect((await setup()).state().live.songLanguages).toEqual({ main: "second", stage: "both" });
  });
});

describe("sync client", () => {
  it("answers every welcome with the current state, unchanged and not re-stamped", async () => {
    const t = await setup();
    t.state().goLive("A", 0);
    const held = t.state().live;
    t.clock.t += 5000;
    const welcome: ServerMessage = { type: "welcome", state: defaultLiveState(1), controlConnected: true, clients: 3 };
    t.sync.receive(welcome);
    t.sync.receive(welcome);
    expect(t.sync.published.slice(-2)).toEqual([held, held]);
    expect(t.sync.published.at(-1)?.updatedAt).toBe(held.updatedAt);
    expect(t.state().live).toBe(held);
  });

  it("follows relayed states without publishing, ignores presence, dispatches commands, follows the status", async () => {
    const t = await setup();
    const count = t.sync.published.length;
    // Another control room's slide, older by this computer's clock: the server's order counts.
    const relayed = { ...defaultLiveState(1), item: summarizeItem(item("A", ["a0", "a1"])), index: 0, blackout: true };
    t.sync.receive({ type: "state", state: relayed });
    t.sync.receive({ type: "state", state: { stage: { message: "sans date" } } as never });
    t.sync.receive({ type: "presence", controlConnected: true, clients: 2 });
    expect(t.sync.published).toHaveLength(count);
    expect(t.state().live).toBe(relayed);
    expect(t.state().liveItemId).toBe("A");
    const others = { count: 1, known: [{ id: 4, shell: "browser", address: "192.168.1.20", local: false }] } satisfies OtherControls;
    t.sync.report("online", 4, others);
    expect(t.state().link).toEqual({ status: "online", clients: 4 });
    expect(t.state().otherControls).toBe(others);
    // The next step goes on from the slide the other room put on air.
    t.sync.receive({ type: "command", command: { type: "next" } });
    expect(onAir(t)).toEqual(["A", 1]);
    expect(t.state().live.blackout).toBe(false);
  });

  // On a welcome a page publishes its own state, as it always did, unless the server says
  // another control page is there or made the state since; then it takes the server's.
  const liveA1 = () => ({ ...defaultLiveState(50), item: summarizeItem(item("A", ["a0", "a1"])), index: 1 });
  it.each([
    { name: "alone, the server restarted on its start state", welcome: { controls: 1 }, server: () => defaultLiveState(99_999), adopts: false },
    { name: "alone, the server holds the page's own state", welcome: { controls: 1, stateBy: "self" }, server: liveA1, adopts: false },
    { name: "alone, another page published since", welcome: { controls: 1, stateBy: "other" }, server: liveA1, adopts: true },
    { name: "another control page connected", welcome: { controls: 2, controlPages: [{ id: 9, shell: "desktop" }] }, server: liveA1, adopts: true },
    { name: "a server that does not say, with a newer stamp", welcome: {}, server: () => defaultLiveState(99_999), adopts: false },
  ] as const)("welcome: $name", async ({ welcome, server, adopts }) => {
    const t = await setup();
    t.state().goLive("B", 0);
    const own = t.state().live;
    const count = t.sync.published.length;
    const state = server();
    t.sync.receive({ type: "welcome", state, controlConnected: true, clients: 1, self: 1, ...welcome } as WelcomeMessage);
    if (adopts) {
      expect(t.sync.published).toHaveLength(count);
      expect(t.state().live).toBe(state);
      expect(t.state().liveItemId).toBe("A");
    } else {
      expect(t.sync.published.slice(count)).toEqual([own]);
      expect(t.state().live).toBe(own);
      expect(t.state().liveItemId).toBe("B");
    }
  });

  it("an adopted slide of an item this library lacks or holds otherwise leaves nothing to step from", async () => {
    const t = await setup();
    t.state().goLive("A", 0);
    for (const summary of [summarizeItem(item("Z", ["z0"])), summarizeItem(item("A", ["a0", "autre"]))]) {
      const state = { ...defaultLiveState(60), item: summary, index: 0 };
      t.sync.receive({ type: "welcome", state, controlConnected: true, clients: 0, controls: 1, stateBy: "other", self: 1 });
      expect(t.state().live).toBe(state);
      expect(t.state().liveItemId).toBeNull();
    }
    // Next starts the playlist again rather than stepping through a stranger's item.
    t.sync.receive({ type: "command", command: { type: "next" } });
    expect(onAir(t)).toEqual(["A", 0]);
  });

  it.each([
    ["no command", undefined],
    ["a null command", null],
    ["a bare text", "next"],
    ["a command without a type", {}],
  ])("a command message with %s is ignored without throwing", async (_, command) => {
    const t = await setup();
    const before = t.state().live;
    expect(() => t.sync.receive({ type: "command", command } as unknown as ServerMessage)).not.toThrow();
    expect(t.state().live).toBe(before);
    expect(t.sync.published).toHaveLength(1);
    t.sync.receive({ type: "command", command: { type: "next" } });
    expect(onAir(t)).toEqual(["A", 0]);
  });
});

describe("the command handler", () => {
  it("gets each received command as sent, with the store to act on, and nothing else does anything with it", async () => {
    const handleCommand = vi.fn();
    const sync = new FakeSync();
    const store = createControlStore({ now: () => 1, createSyncClient: () => sync, handleCommand, localStore: { ...defaultLocalStore, seedLibrary: async () => {} } });
    await store.getState().init();
    const before = store.getState().live;
    const received = [{ type: "next" }, { type: "unknown", index: 3 }, "next"];
    for (const command of received) sync.receive({ type: "command", command } as unknown as ServerMessage);
    expect(handleCommand.mock.calls.map(([, command]) => command)).toEqual(received);
    expect(handleCommand.mock.calls.every(([given]) => given === store.getState())).toBe(true);
    expect(store.getState().live).toBe(before);
  });
});

describe("states the server refuses", () => {
  const notice = "Diapositive refusée par le serveur : trop volumineuse (312 Ko, limite 256 Ko). Les écrans gardent la précédente.";
  // A0 is on the screens; B0 went out after it and was refused.
  it.each([
    { name: "the refused state is the one live here", stamp: (refused: LiveState) => refused.updatedAt, back: true },
    { name: "too big for the server to read its stamp", stamp: () => undefined, back: true },
    { name: "an older state, a newer one sent since", stamp: (refused: LiveState) => refused.updatedAt - 1, back: false },
  ])("$name", async ({ stamp, back }) => {
    const t = await setup();
    t.state().goLive("A", 0);
    const kept = t.state().live;
    t.clock.t += 10;
    t.state().goLive("B", 0);
    const refused = t.state().live;
    const count = t.sync.published.length;
    t.sync.receive({ type: "refused", what: "state", reason: "too-large", size: 319_000, limit: 262_144, updatedAt: stamp(refused), state: kept });
    expect(t.state().toast).toMatchObject({ text: notice, tone: "warn" });
    expect(t.sync.published).toHaveLength(count);
    expect(t.state().live).toBe(back ? kept : refused);
    expect(t.state().liveItemId).toBe(back ? "A" : "B");
  });

  it("the next step goes on from what the screens show", async () => {
    const t = await setup();
    t.state().goLive("A", 0);
    const kept = t.state().live;
    t.state().goLive("B", 0);
    t.sync.receive({ type: "refused", what: "state", reason: "too-large", size: 300_000, limit: 262_144, state: kept });
    t.state().next();
    expect(onAir(t)).toEqual(["A", 1]);
  });

  // Counted in UTF-8 bytes, as the server counts them: "é" is two.
  it.each([
    ["300 000 letters", "a".repeat(300_000), false, 294],
    ["100 000 accented letters, 200 KB", "é".repeat(100_000), true, 0],
    ["150 000 accented letters, 300 KB", "é".repeat(150_000), false, 294],
  ])("a slide of %s is sent only when the server would keep it", async (_, line, sent, kilobytes) => {
    const t = await setup({ items: [item("A", ["a0"]), { ...item("H", []), slides: [slide("h0", { text: { lines: [line] } })] }] });
    t.state().goLive("A", 0);
    const before = t.state().live;
    const count = t.sync.published.length;
    t.state().goLive("H", 0);
    if (sent) {
      expect(onAir(t)).toEqual(["H", 0]);
      return;
    }
    expect(t.sync.published).toHaveLength(count);
    expect(t.state().live).toBe(before);
    expect(t.state().liveItemId).toBe("A");
    expect(t.state().toast).toMatchObject({
      text: `Diapositive non envoyée : trop volumineuse pour le serveur (${kilobytes} Ko, limite 256 Ko). Les écrans gardent la précédente.`,
      tone: "warn",
    });
  });
});

describe("goLive", () => {
  it.each([
    { name: "slide background wins", slideBg: { type: "color", color: "red" }, itemBg: { type: "color", color: "blue" }, expected: { type: "color", color: "red" } },
    { name: "item background fills in", slideBg: undefined, itemBg: { type: "color", color: "blue" }, expected: { type: "color", color: "blue" } },
    { name: "neither leaves it absent", slideBg: undefined, itemBg: undefined, expected: undefined },
  ] as const)("program background: $name; next stays as stored", async ({ slideBg, itemBg, expected }) => {
    const bgItem: Item = { ...item("G", []), background: itemBg, slides: [slide("g0", { background: slideBg }), slide("g1")] };
    const t = await setup({ items: [bgItem], playlist: ["G"] });
    t.state().goLive("G", 0);
    const { program, next } = t.state().live;
    expect(program?.background).toEqual(expected);
    expect(program && "background" in program).toBe(expected !== undefined);
    expect(next).toEqual(slide("g1"));
  });

  it("resets blackout and logo, keeps look, stage and selection, stamps programAt", async () => {
    const t = await setup();
    const s = t.state();
    s.select("B");
    s.toggleBlackout(true);
    s.toggleLogo(true);
    s.setStageMessage("Fin dans 5 min");
    t.clock.t = 20_000;
    s.goLive("A", 1);
    const live = t.state().live;
    expect(live).toMatchObject({ blackout: false, logo: false, index: 1, programAt: 20_000, updatedAt: 20_000, next: null, stage: { message: "Fin dans 5 min" } });
    expect(live.item).toEqual({
      id: "A",
      title: "Titre A",
      slides: [
        { id: "a0", label: "a0", section: "verse", excerpt: "ligne a0" },
        { id: "a1", label: "a1", section: "verse", excerpt: "ligne a1" },
      ],
      // The next entry of the service, for the speaker's stage screen.
      following: "Titre B",
    });
    expect(t.state().liveItemId).toBe("A");
    expect(t.state().selectedId).toBe("B");
    expect(onAir(t)).toEqual(["A", 1]);
  });

  it.each([
    ["unknown item", "Z", 0],
    ["negative index", "A", -1],
    ["index past the end", "A", 2],
  ])("%s does nothing", async (_, id, index) => {
    const t = await setup();
    const before = t.state().live;
    t.state().goLive(id as string, index as number);
    expect(t.state().live).toBe(before);
    expect(t.sync.published).toHaveLength(1);
  });
});

describe("go to item n", () => {
  // As the remote's command arrives: through the command handler, the index counted from 0.
  const cases: { name: string; playlist: string[]; start?: [string, number]; index: number; expected: [string, number] | null; selected?: string }[] = [
    { name: "the first entry at its first slide", playlist: ["B", "A"], index: 0, expected: ["B", 0], selected: "B" },
    { name: "a later entry, from the middle of another item", playlist: ["A", "B", "C"], start: ["A", 1], index: 2, expected: ["C", 0], selected: "C" },
    { name: "the item on air starts again", playlist: ["A", "B"], start: ["A", 1], index: 0, expected: ["A", 0] },
    { name: "ids with no item do not count", playlist: ["gone", "A", "C"], index: 1, expected: ["C", 0], selected: "C" },
    { name: "a duplicate entry by its own position", playlist: ["A", "B", "A"], start: ["B", 0], index: 2, expected: ["A", 0] },
    { name: "an empty entry changes nothing", playlist: ["A", "E"], start: ["A", 1], index: 1, expected: ["A", 1] },
    { name: "past the end changes nothing", playlist: ["A", "B"], start: ["A", 1], index: 2, expected: ["A", 1] },
    { name: "past the end with nothing live sends nothing", playlist: ["A"], index: 5, expected: null },
  ];

  it.each(cases)("$name", async ({ playlist, start, index, expected, selected = "A" }) => {
    const t = await setup({ playlist });
    t.state().select("A");
    if (start) t.state().goLive(...start);
    const before = t.state().live;
    t.clock.t += 1000;
    handleRemoteCommand(t.state(), { type: "gotoItem", index });
    if (expected === null) {
      expect(t.state().live).toBe(before);
      expect(t.sync.published).toHaveLength(1);
    } else {
      expect(onAir(t)).toEqual(expected);
      if (start && expected[0] === start[0] && expected[1] === start[1]) expect(t.state().live).toBe(before);
      else expect(t.state().live.programAt).toBe(t.clock.t);
    }
    expect(t.state().selectedId).toBe(selected);
  });

  it("drops an index that is not a position", async () => {
    const t = await setup({ playlist: ["A", "B"] });
    const before = t.state().live;
    for (const index of [-1, 1.5, "1", null]) handleRemoteCommand(t.state(), { type: "gotoItem", index });
    expect(t.state().live).toBe(before);
  });
});

describe("next and prev", () => {
  type Step = "next" | "prev" | "clear";
  // start: what to send live first; expected: what is on air after the steps (null: nothing ever went live).
  const cases: { name: string; playlist: string[]; start?: [string, number]; steps: Step[]; expected: [string, number] | null; selected?: string }[] = [
    { name: "nothing live, empty playlist", playlist: [], steps: ["next"], expected: null },
    { name: "nothing live starts the first entry", playlist: ["B", "A"], steps: ["next"], expected: ["B", 0], selected: "A" },
    { name: "nothing live skips ids with no item", playlist: ["gone", "A"], steps: ["next"], expected: ["A", 0] },
    { name: "inside an item", playlist: ["A", "B"], start: ["A", 0], steps: ["next"], expected: ["A", 1] },
    { name: "crosses into the following entry and selects it", playlist: ["A", "B"], start: ["A", 1], steps: ["next"], expected: ["B", 0], selected: "B" },
    { name: "an empty following entry stops it, no skipping", playlist: ["A", "E", "C"], start: ["A", 1], steps: ["next"], expected: ["A", 1] },
    { name: "last of the playlist stays", playlist: ["A", "B"], start: ["B", 0], steps: ["next"], expected: ["B", 0] },
    { name: "an item outside the playlist stays", playlist: ["A"], start: ["C", 0], steps: ["next"], expected: ["C", 0] },
    { name: "duplicates: goes on from the first occurrence", playlist: ["A", "B", "A", "C"], start: ["A", 1], steps: ["next"], expected: ["B", 0], selected: "B" },
    { name: "duplicates: the second copy also goes on from the first", playlist: ["B", "A", "C", "B"], start: ["B", 0], steps: ["next"], expected: ["A", 0] },
    { name: "after clear restarts the same item", playlist: ["A", "B"], start: ["A", 1], steps: ["clear", "next"], expected: ["A", 0] },
    { name: "prev inside an item", playlist: ["A", "B"], start: ["A", 1], steps: ["prev"], expected: ["A", 0] },
    { name: "prev at the first slide stays", playlist: ["A", "B"], start: ["A", 0], steps: ["prev"], expected: ["A", 0] },
    { name: "prev never crosses back", playlist: ["A", "B"], start: ["B", 0], steps: ["prev"], expected: ["B", 0] },
    { name: "prev after clear does nothing", playlist: ["A", "B"], start: ["A", 1], steps: ["clear", "prev"], expected: ["A", -1] },
    { name: "nothing live, prev does nothing", playlist: ["A"], steps: ["prev"], expected: null },
  ];

  it.each(cases)("$name", async ({ playlist, start, steps, expected, selected = "A" }) => {
    const t = await setup({ playlist });
    t.state().select("A");
    if (start) t.state().goLive(...start);
    const before = t.state().live;
    t.clock.t += 1000;
    for (const step of steps) t.state()[step]();
    if (expected === null) {
      expect(t.state().live).toBe(before);
      expect(t.sync.published).toHaveLength(1);
    } else {
      expect(onAir(t)).toEqual(expected);
      // Staying put publishes nothing and keeps programAt.
      if (start && expected[0] === start[0] && expected[1] === start[1]) expect(t.state().live).toBe(before);
    }
    expect(t.state().selectedId).toBe(selected);
  });

  it("next on the scripture pseudo-item's last slide stays", async () => {
    const t = await setup();
    await t.state().addBible(demoBibles[1]);
    expect(t.state().showScripture("Jn 3:16", "LSG")).toBe(true);
    const before = t.state().live;
    t.state().next();
    expect(t.state().live).toBe(before);
  });
});

describe("live actions", () => {
  it("clear keeps item, programAt and liveItemId, turns blackout and logo off", async () => {
    const t = await setup();
    t.state().goLive("A", 1);
    t.state().toggleBlackout(true);
    t.state().toggleLogo(true);
    const { item: summary, programAt } = t.state().live;
    t.clock.t += 1000;
    t.state().clear();
    expect(t.state().live).toMatchObject({ program: null, next: null, blackout: false, logo: false, index: -1, item: summary, programAt, updatedAt: t.clock.t });
    expect(t.state().liveItemId).toBe("A");
    expect(t.sync.published.at(-1)).toBe(t.state().live);
  });

  it("toggles invert without an argument and set with one, independently", async () => {
    const t = await setup();
    const s = t.state();
    const flags = () => [t.state().live.blackout, t.state().live.logo, t.state().live.dualLook];
    s.toggleBlackout();
    expect(flags()).toEqual([true, false, true]);
    s.toggleLogo();
    expect(flags()).toEqual([true, true, true]);
    s.toggleBlackout();
    s.toggleDualLook();
    expect(flags()).toEqual([false, true, false]);
    s.toggleLogo(true);
    s.toggleDualLook(false);
    expect(flags()).toEqual([false, true, false]);
    expect(t.sync.published).toHaveLength(7);
  });

  it.each([
    ["stage message of 300 keeps 280", (t: Setup) => t.state().setStageMessage("m".repeat(300)), (l: LiveState) => l.stage.message.length, 280],
    ["brand name of 70 keeps 60", (t: Setup) => t.state().setBrand("n".repeat(70), "t"), (l: LiveState) => l.brand.name.length, 60],
    ["brand tagline of 90 keeps 80", (t: Setup) => t.state().setBrand("n", "t".repeat(90)), (l: LiveState) => l.brand.tagline.length, 80],
  ] as const)("%s", async (_, act, measure, expected) => {
    const t = await setup();
    act(t);
    expect(measure(t.state().live)).toBe(expected);
  });

  it.each([
    ["shorter text is kept", "abc", 5, "abc"],
    ["accented letters count one unit each", "é".repeat(70), 60, "é".repeat(60)],
    ["an astral character straddling the cut is dropped whole", "a".repeat(59) + "😀b", 60, "a".repeat(59)],
    ["an astral character ending at the cut is kept", "a".repeat(58) + "😀b", 60, "a".repeat(58) + "😀"],
  ])("cutText: %s", (_, text, limit, expected) => {
    expect(cutText(text, limit)).toBe(expected);
  });

  it("saves the look when it changes, not on every slide", async () => {
    const putSetting = vi.fn(defaultLocalStore.putSetting);
    const t = await setup({ localStore: { putSetting } });
    const s = t.state();
    s.goLive("A", 0);
    s.next();
    s.next();
    s.prev();
    s.toggleBlackout();
    s.toggleLogo();
    s.setStageMessage("Prière");
    s.timer("start");
    s.clear();
    const lookWrites = () => putSetting.mock.calls.filter(([key]) => key === "live.look").map(([, value]) => value);
    expect(lookWrites()).toEqual([]);
    s.setTransition("zoom");
    s.toggleDualLook();
    const brand = { name: "Corvela", tagline: "Bienvenue" };
    const background = { type: "preset", id: "aurora" };
    expect(lookWrites()).toEqual([
      { background, transition: "zoom", dualLook: true, brand },
      { background, transition: "zoom", dualLook: false, brand },
    ]);
  });

  it("publishes and keeps going when the look cannot be saved", async () => {
    const t = await setup({ localStore: { putSetting: () => Promise.reject(new Error("disque plein")) } });
    t.state().setTransition("cut");
    expect(t.sync.published.at(-1)?.transition).toBe("cut");
  });

  it("goto moves within the live item and is ignored with nothing live", async () => {
    const t = await setup();
    remoteCommand(t, { type: "goto", index: 1 });
    expect(t.sync.published).toHaveLength(1);
    t.state().goLive("A", 0);
    remoteCommand(t, { type: "goto", index: 1 });
    expect(onAir(t)).toEqual(["A", 1]);
  });
});

describe("the band's transposition", () => {
  const chorded = () =>
    item("S", [], {
      slides: [slide("s0", { text: { lines: ["Amazing grace"] }, chords: ["[G]Amazing [C]grace"] }), slide("s1")],
      song: { source: "chordpro" },
    });

  it("from a remote: the stage reads it at once, the slide on air stays as it was, the song keeps it", async () => {
    const t = await setup({ items: [...fixture(), chorded()], playlist: ["S", "B"] });
    t.state().goLive("S", 0);
    const sent = t.state().live;
    expect(sent.item?.music).toEqual({ key: "G", transpose: 0, capo: 0 });
    t.clock.t = 30_000;
    remoteCommand(t, { type: "transpose", semitones: 2 });
    remoteCommand(t, { type: "capo", fret: 3 });
    const live = t.state().live;
    expect(live.item?.music).toEqual({ key: "G", transpose: 2, capo: 3 });
    expect(live.item?.following).toBe("Titre B");
    expect([live.program, live.programAt, live.index]).toEqual([sent.program, sent.programAt, sent.index]);
    expect(onAir(t)).toEqual(["S", 0]);
    await vi.waitFor(async () => expect((await allItems()).find((i) => i.id === "S")?.song).toMatchObject({ transpose: 2, capo: 3, source: "chordpro" }));
    // Sent again later, the song keeps it.
    t.state().goLive("B", 0);
    t.state().goLive("S", 1);
    expect(t.state().live.item?.music).toEqual({ key: "G", transpose: 2, capo: 3 });
  });

  it("does nothing for an item without chords, nor when the value is already set, and keeps to the ranges", async () => {
    const t = await setup({ items: [...fixture(), chorded()] });
    t.state().goLive("A", 0);
    const published = t.sync.published.length;
    remoteCommand(t, { type: "transpose", semitones: 4 });
    expect(t.sync.published).toHaveLength(published);
    expect(t.state().items.A.song).toBeUndefined();

    await t.state().setMusic("S", { transpose: 40, capo: -5 });
    expect(t.state().items.S.song).toMatchObject({ transpose: 11, capo: 0 });
    const saved = t.state().items.S;
    await t.state().setMusic("S", { transpose: 11 });
    expect(t.state().items.S).toBe(saved);
    // Not on air: nothing is published for it.
    expect(t.sync.published).toHaveLength(published);
  });
});

describe("scripture", () => {
  async function withBibles() {
    const t = await setup();
    for (const version of demoBibles) await t.state().addBible(version);
    return t;
  }

  it("shows the preferred pair of versions under the pseudo-item", async () => {
    const t = await withBibles();
    expect(t.state().showScripture("Jn 3:16")).toBe(true);
    const { program, item: summary } = t.state().live;
    expect(summary?.id).toBe("bible-live");
    expect(program?.text.version).toBe("LSG");
    expect(program?.secondary?.version).toBe("KJV");
    expect(program?.dualLayout).toBe("split");
    expect(t.state().items["bible-live"].kind).toBe("scripture");
    expect(t.state().liveItemId).toBe("bible-live");
  });

  it("a bible command with an explicit version gives that version alone", async () => {
    const t = await withBibles();
    remoteCommand(t, { type: "bible", reference: "Jn 3:16", version: "KJV" });
    const { program } = t.state().live;
    expect(program?.text.version).toBe("KJV");
    expect(program?.secondary).toBeUndefined();
    expect(t.state().toast).toBeNull();
  });

  it("a passage too big to send leaves the one on air with its slides", async () => {
    const t = await withBibles();
    const huge: BibleVersion = { code: "GRAND", name: "Grand", lang: "fr", source: "Import JSON", books: { John: [[], [], [...Array<string>(15).fill("Court."), "v".repeat(300_000)]] } };
    await t.state().addBible(huge);
    t.state().showScripture("Jn 3:16", "KJV");
    const onAirSlides = t.state().items["bible-live"].slides;
    const count = t.sync.published.length;
    expect(t.state().showScripture("Jn 3:16", "GRAND")).toBe(true);
    expect(t.sync.published).toHaveLength(count);
    expect(t.state().toast?.text).toMatch(/^Diapositive non envoyée : trop volumineuse pour le serveur/);
    expect(t.state().items["bible-live"].slides).toBe(onAirSlides);
    expect(onAir(t)).toEqual(["bible-live", 0]);
  });

  it("an unknown reference leaves the live state and warns; from a remote with its own notice", async () => {
    const t = await withBibles();
    const before = t.state().live;
    expect(t.state().showScripture("Livre inconnu 4:2")).toBe(false);
    expect(t.state().toast).toMatchObject({ text: "Référence non reconnue : « Livre inconnu 4:2 »", tone: "warn" });
    remoteCommand(t, { type: "bible", reference: "Livre inconnu 4:2" });
    expect(t.state().toast).toMatchObject({ text: "Télécommande : « Livre inconnu 4:2 » introuvable", tone: "warn" });
    expect(t.state().live).toBe(before);
  });
});

describe("saveItem", () => {
  it.each([
    { name: "fewer slides than the live index sends the last", live: ["A", 1], saved: item("A", ["n0"]), expected: ["A", 0], program: "n0" },
    { name: "same count re-sends the edited slide", live: ["A", 1], saved: item("A", ["n0", "n1"]), expected: ["A", 1], program: "n1" },
    { name: "no slides sends nothing", live: ["A", 1], saved: item("A", []), expected: null },
    { name: "an item that is not live sends nothing", live: ["A", 1], saved: item("B", ["n0"]), expected: null },
  ] as const)("$name", async ({ live, saved, expected, ...rest }) => {
    const t = await setup();
    t.state().goLive(live[0], live[1]);
    const published = t.sync.published.length;
    t.clock.t = 50_000;
    await t.state().saveItem(saved);
    expect(t.state().items[saved.id]).toEqual({ ...saved, updatedAt: 50_000 });
    expect(t.state().selectedId).toBe(saved.id);
    expect((await allItems()).find((i) => i.id === saved.id)?.updatedAt).toBe(50_000);
    if (expected === null) expect(t.sync.published).toHaveLength(published);
    else {
      expect(onAir(t)).toEqual(expected);
      expect(t.state().live.program?.id).toBe((rest as { program: string }).program);
    }
  });

  it("saving the pseudo-item with the add flag makes a library item while bible-live stays live", async () => {
    const t = await setup();
    await t.state().addBible(demoBibles[1]);
    t.state().showScripture("Jn 3:16", "LSG");
    const live = t.state().live;
    await t.state().saveItem(t.state().items["bible-live"], true);
    const { selectedId, playlist, items } = t.state();
    expect(selectedId).not.toBe("bible-live");
    expect(items[selectedId!].slides).toEqual(items["bible-live"].slides);
    expect(playlist.itemIds).toEqual(["A", "B", selectedId]);
    expect((await getPlaylist())?.itemIds).toEqual(["A", "B", selectedId]);
    expect((await allItems()).map((i) => i.id)).not.toContain("bible-live");
    expect(t.state().live).toBe(live);
    expect(t.state().liveItemId).toBe("bible-live");
  });
});

describe("library and playlist", () => {
  it("deleting the selected item selects the first entry and removes every occurrence", async () => {
    const t = await setup({ playlist: ["B", "A", "C", "A"] });
    t.state().goLive("A", 0);
    t.state().select("A");
    const live = t.state().live;
    await t.state().deleteItem("A");
    expect(t.state().playlist.itemIds).toEqual(["B", "C"]);
    expect((await getPlaylist())?.itemIds).toEqual(["B", "C"]);
    expect(t.state().items.A).toBeUndefined();
    expect(t.state().selectedId).toBe("B");
    expect(t.state().live).toBe(live);
    await t.state().deleteItem("C");
    expect(t.state().selectedId).toBe("B");
  });

  it("never puts the scripture pseudo-item in the playlist under its own id", async () => {
    const putPlaylistSpy = vi.fn(defaultLocalStore.putPlaylist);
    const t = await setup({ localStore: { putPlaylist: putPlaylistSpy } });
    await t.state().addBible(demoBibles[1]);
    t.state().showScripture("Jn 3:16", "LSG");
    const before = t.state().playlist;
    await t.state().addToPlaylist("bible-live");
    expect(t.state().playlist).toBe(before);
    expect(putPlaylistSpy).not.toHaveBeenCalled();
    await t.state().addToPlaylist("C");
    expect((await getPlaylist())?.itemIds).toEqual(["A", "B", "C"]);
  });

  it.each([
    ["first entry up", 0, -1],
    ["last entry down", 2, 3],
  ])("moving the %s changes and writes nothing", async (_, from, to) => {
    const putPlaylistSpy = vi.fn(defaultLocalStore.putPlaylist);
    const t = await setup({ playlist: ["A", "B", "C"], localStore: { putPlaylist: putPlaylistSpy } });
    const before = t.state().playlist;
    await t.state().movePlaylist(from, to);
    expect(t.state().playlist).toBe(before);
    expect(putPlaylistSpy).not.toHaveBeenCalled();
  });

  it("playlist changes apply in call order even while earlier writes are slow", async () => {
    const delays = [30, 0, 10, 0];
    const putPlaylistSlow = vi.fn(async (playlist) => {
      await new Promise((resolve) => setTimeout(resolve, delays.shift() ?? 0));
      await defaultLocalStore.putPlaylist(playlist);
    });
    const t = await setup({ items: [...fixture(), item("D", ["d0"])], playlist: ["A", "B"], localStore: { putPlaylist: putPlaylistSlow } });
    const s = t.state();
    await Promise.all([s.addToPlaylist("C"), s.movePlaylist(2, 0), s.removeFromPlaylist(1), s.addToPlaylist("D"), s.deleteItem("B")]);
    expect(t.state().playlist.itemIds).toEqual(["C", "D"]);
    expect((await getPlaylist())?.itemIds).toEqual(["C", "D"]);
    expect(playlistItems(t.state().items, { ...t.state().playlist, itemIds: ["C", "B", "D", "C"] }).map((i) => i.id)).toEqual(["C", "D", "C"]);
  });

  it("bibles stay sorted by code and replace the same code; media go first", async () => {
    const t = await setup();
    const version = (code: string, name = code): BibleVersion => ({ code, name, lang: "fr", source: "Import JSON", books: {} });
    await t.state().addBible(version("LSG"));
    await t.state().addBible(version("DARBY"));
    await t.state().addBible(version("LSG", "Louis Segond 1910"));
    expect(t.state().bibles.map((b) => [b.code, b.name])).toEqual([["DARBY", "DARBY"], ["LSG", "Louis Segond 1910"]]);
    await t.state().removeBible("DARBY");
    expect(t.state().bibles.map((b) => b.code)).toEqual(["LSG"]);
    const asset = (id: string): MediaAsset => ({ id, name: `${id}.png`, url: `/media/${id}.png`, type: "image", createdAt: 1 });
    await t.state().addMedia(asset("m1"));
    await t.state().addMedia(asset("m2"));
    expect(t.state().media.map((m) => m.id)).toEqual(["m2", "m1"]);
    await t.state().removeMedia("m1");
    expect(t.state().media.map((m) => m.id)).toEqual(["m2"]);
  });
});

describe("failing writes", () => {
  const failure = new Error("écriture refusée");
  const fail = () => Promise.reject(failure);
  const cases: { name: string; op: keyof ControlLocalStore; act: (t: Setup) => Promise<void> }[] = [
    { name: "saveItem", op: "putItem", act: (t) => t.state().saveItem(item("N", ["n0"]), true) },
    { name: "deleteItem (item)", op: "deleteItem", act: (t) => t.state().deleteItem("A") },
    { name: "deleteItem (playlist)", op: "putPlaylist", act: (t) => t.state().deleteItem("A") },
    { name: "addToPlaylist", op: "putPlaylist", act: (t) => t.state().addToPlaylist("C") },
    { name: "removeFromPlaylist", op: "putPlaylist", act: (t) => t.state().removeFromPlaylist(0) },
    { name: "movePlaylist", op: "putPlaylist", act: (t) => t.state().movePlaylist(0, 1) },
    { name: "addBible", op: "putBible", act: (t) => t.state().addBible(demoBibles[0]) },
    { name: "removeBible", op: "deleteBible", act: (t) => t.state().removeBible("LSG") },
    { name: "addMedia", op: "putMedia", act: (t) => t.state().addMedia({ id: "m", name: "m.png", url: "/media/m.png", type: "image", createdAt: 1 }) },
    { name: "removeMedia", op: "deleteMedia", act: (t) => t.state().removeMedia("m0") },
  ];

  it.each(cases)("$name rejects with the store's error and leaves the state", async ({ op, act }) => {
    await putBible(demoBibles[1]);
    const t = await setup({ localStore: { [op]: fail } });
    t.store.setState({ media: [{ id: "m0", name: "m0.png", url: "/media/m0.png", type: "image", createdAt: 1 }] });
    t.state().select("A");
    const { items, playlist, bibles, media, selectedId, live } = t.state();
    await expect(act(t)).rejects.toBe(failure);
    expect(t.state()).toMatchObject({ items, playlist, bibles, media, selectedId, live });
  });

  it("a failed playlist write does not block the changes after it", async () => {
    let calls = 0;
    const t = await setup({ localStore: { putPlaylist: (p) => (++calls === 1 ? fail() : defaultLocalStore.putPlaylist(p)) } });
    const failed = t.state().addToPlaylist("C");
    const added = t.state().addToPlaylist("E");
    await expect(failed).rejects.toBe(failure);
    await added;
    expect(t.state().playlist.itemIds).toEqual(["A", "B", "E"]);
  });
});

describe("notices", () => {
  it("a newer notice replaces an older one and lives its own 3200 ms", () => {
    vi.useFakeTimers();
    const store = createControlStore();
    const s = store.getState();
    s.notify("Premier");
    expect(store.getState().toast).toEqual({ id: 1, text: "Premier", tone: "ok" });
    vi.advanceTimersByTime(2000);
    s.notify("Second", "warn");
    expect(store.getState().toast).toEqual({ id: 2, text: "Second", tone: "warn" });
    vi.advanceTimersByTime(1500); // the first one's timer fires here
    expect(store.getState().toast?.text).toBe("Second");
    vi.advanceTimersByTime(1699);
    expect(store.getState().toast?.text).toBe("Second");
    vi.advanceTimersByTime(1);
    expect(store.getState().toast).toBeNull();
  });

  it("a notice with a button lives 8000 ms", () => {
    vi.useFakeTimers();
    const store = createControlStore();
    const action = { label: "Ouvrir le dossier", run: () => {} };
    store.getState().notify("Enregistré dans ~/Documents/Corvela/notes.md", "ok", action);
    expect(store.getState().toast).toEqual({ id: 1, text: "Enregistré dans ~/Documents/Corvela/notes.md", tone: "ok", action });
    vi.advanceTimersByTime(7999);
    expect(store.getState().toast?.action).toBe(action);
    vi.advanceTimersByTime(1);
    expect(store.getState().toast).toBeNull();
  });
});

// The same table the server's tests run: what it applies itself without a control page.
describe("shared command vectors", () => {
  interface CommandCase {
    name: string;
    now: number;
    state: LiveState;
    command: RemoteCommand;
    expected: LiveState | null;
  }
  const { cases } = JSON.parse(readFileSync(join(__dirname, "../../../testdata/command-effects.json"), "utf8")) as { cases: CommandCase[] };
  // The commands that need the library (next, prev, goto, dualLook, bible) the server leaves to us.
  const known = cases.filter((c) => Object.hasOwn(Actions, c.command.type));
  const applied = known.filter((c) => Actions[c.command.type].serverApplies);
  const unknown = cases.filter((c) => !known.includes(c));

  it("covers every command the server applies, and only those change the state", () => {
    expect(applied.length).toBeGreaterThan(20);
    const appliedTypes = (Object.keys(Actions) as RemoteCommandType[]).filter((type) => Actions[type].serverApplies);
    expect(new Set(applied.map((c) => c.command.type))).toEqual(new Set(appliedTypes));
    expect(known.filter((c) => (c.expected !== null) !== Actions[c.command.type].serverApplies).map((c) => c.name)).toEqual([]);
    expect(unknown.length).toBeGreaterThan(0);
  });

  it.each(applied)("$name", ({ now, state, command, expected }) => {
    const store = createControlStore({ now: () => now, localStore: { ...defaultLocalStore, putSetting: async () => {} } });
    store.setState({ live: state });
    handleRemoteCommand(store.getState(), command);
    expect(store.getState().live).toEqual(expected);
  });

  it.each(unknown)("$name", ({ now, state, command }) => {
    const store = createControlStore({ now: () => now, localStore: { ...defaultLocalStore, putSetting: async () => {} } });
    store.setState({ live: state });
    handleRemoteCommand(store.getState(), command);
    expect(store.getState().live).toBe(state);
  });
});
