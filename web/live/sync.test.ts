// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RemoteCommand } from "./actions";
import type { ChannelEnvelope, SyncStatus } from "./protocol";
import { defaultLiveState, type LiveState } from "./state";
import { NoOtherControls, readOtherControls, reconnectDelay, SyncClient, takeState, useLiveView, useNowTicker, welcomeTakesOver } from "./sync";

// A socket the test drives by hand.
class FakeSocket {
  static all: FakeSocket[] = [];
  static failNext = false;
  readyState = 0;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly url: string) {
    if (FakeSocket.failNext) {
      FakeSocket.failNext = false;
      throw new SyntaxError("bad address");
    }
    FakeSocket.all.push(this);
  }
  send(data: string) {
    this.sent.push(data);
  }
  close(code = 1005) {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.({ code });
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  receive(data: unknown) {
    this.onmessage?.({ data: typeof data === "string" ? data : JSON.stringify(data) });
  }
  static last() {
    return FakeSocket.all[FakeSocket.all.length - 1];
  }
}

// Same-origin channels of one browser: delivered to every other open instance.
class FakeChannel {
  static open = new Set<FakeChannel>();
  onmessage: ((event: { data: unknown }) => void) | null = null;
  constructor(readonly name: string) {
    FakeChannel.open.add(this);
  }
  postMessage(data: unknown) {
    for (const other of FakeChannel.open) if (other !== this && other.name === this.name) other.onmessage?.({ data: structuredClone(data) });
  }
  close() {
    FakeChannel.open.delete(this);
  }
}

const clients: SyncClient[] = [];
function client(role: "control" | "remote" | "output", base = "http://127.0.0.1:8080") {
  const c = new SyncClient(role, base);
  clients.push(c);
  return c;
}

function statusLog(c: SyncClient): SyncStatus[] {
  const log: SyncStatus[] = [];
  c.onStatus(() => log.push(c.status));
  return log;
}

const stamped = (updatedAt: number, message = ""): LiveState => ({ ...defaultLiveState(updatedAt), stage: { message, timer: { running: false, startedAt: null, elapsedMs: 0 } } });

function setCloud(on: boolean) {
  document.head.querySelector('meta[name="corvela-mode"]')?.remove();
  if (on) document.head.insertAdjacentHTML("beforeend", '<meta name="corvela-mode" content="cloud">');
}

beforeEach(() => {
  FakeSocket.all = [];
  vi.stubGlobal("WebSocket", FakeSocket);
  vi.stubGlobal("BroadcastChannel", FakeChannel);
  localStorage.clear();
  sessionStorage.clear();
  setCloud(false);
  history.replaceState(null, "", "/");
});

afterEach(() => {
  for (const c of clients.splice(0)) c.close();
  FakeChannel.open.clear();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.corvelaHost;
  delete window.corvelaPhone;
});

describe("SyncClient connection", () => {
  it("goes online on a greeting and keeps the counts after a close", () => {
    const c = client("output");
    const log = statusLog(c);
    const socket = FakeSocket.last();
    expect(socket.url).toBe("ws://127.0.0.1:8080/ws");
    socket.open();
    expect(socket.sent.map((s) => JSON.parse(s))).toEqual([{ type: "hello", role: "output" }]);
    socket.receive({ type: "welcome", state: defaultLiveState(1), controlConnected: true, clients: 3 });
    expect([c.status, c.controlConnected, c.clients]).toEqual(["online", true, 3]);
    socket.receive({ type: "presence", controlConnected: false, clients: 2 });
    expect(log).toEqual(["online", "online"]);
    socket.close(1006);
    expect([c.status, c.controlConnected, c.clients]).toEqual(["local", false, 2]);
  });

  it("status is connecting after a close when the browser has no broadcast channel", () => {
    vi.stubGlobal("BroadcastChannel", undefined);
    const c = client("output");
    FakeSocket.last().close(1006);
    expect(c.status).toBe("connecting");
  });

  it("with no address it stays local and never connects", () => {
    vi.useFakeTimers();
    const c = client("remote", "");
    expect(c.status).toBe("local");
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(0);
  });

  it("reconnects after 400, 800, 1600, 3200 then every 5000 ms, and an open resets the waits", () => {
    vi.useFakeTimers();
    expect([0, 1, 2, 3, 4, 5, 12].map(reconnectDelay)).toEqual([400, 800, 1600, 3200, 5000, 5000, 5000]);
    client("output");
    const waits: number[] = [];
    for (let attempt = 0; attempt < 7; attempt++) {
      const before = FakeSocket.all.length;
      FakeSocket.last().close(1006);
      let waited = 0;
      while (FakeSocket.all.length === before) {
        vi.advanceTimersByTime(100);
        waited += 100;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([400, 800, 1600, 3200, 5000, 5000, 5000]);
    FakeSocket.last().open();
    FakeSocket.last().close(1001);
    vi.advanceTimersByTime(399);
    const count = FakeSocket.all.length;
    vi.advanceTimersByTime(1);
    expect(FakeSocket.all.length).toBe(count + 1);
  });

  it("a socket that cannot be created is retried", () => {
    vi.useFakeTimers();
    FakeSocket.failNext = true;
    const c = client("output");
    expect(FakeSocket.all).toHaveLength(0);
    vi.advanceTimersByTime(400);
    expect(FakeSocket.all).toHaveLength(1);
    expect(c.status).toBe("connecting");
  });

  it("an error closes the socket and the close path follows", () => {
    vi.useFakeTimers();
    const c = client("output");
    FakeSocket.last().onerror?.();
    expect(FakeSocket.last().readyState).toBe(3);
    expect(c.status).toBe("local");
    vi.advanceTimersByTime(400);
    expect(FakeSocket.all).toHaveLength(2);
  });

  it("close code 4401 is final", () => {
    vi.useFakeTimers();
    const c = client("output");
    const log = statusLog(c);
    FakeSocket.last().open();
    FakeSocket.last().close(4401);
    expect(log).toEqual(["denied"]);
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(1);
  });

  it("a cloud page without a room id ends denied on any close", () => {
    vi.useFakeTimers();
    setCloud(true);
    const c = client("output");
    expect(FakeSocket.last().url).toBe("ws://127.0.0.1:8080/ws");
    FakeSocket.last().close(1006);
    expect(c.status).toBe("denied");
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(1);
  });

  it("in cloud mode the address names the room and the greeting carries the key", () => {
    setCloud(true);
    history.replaceState(null, "", "/r/abcdefghijkl/output/main#k=v_viewkey");
    client("output", "https://cloud.example");
    const socket = FakeSocket.last();
    expect(socket.url).toBe("wss://cloud.example/ws?room=abcdefghijkl");
    socket.open();
    expect(JSON.parse(socket.sent[0])).toEqual({ type: "hello", role: "output", key: "v_viewkey" });
  });

  it("in cloud mode a page without a key leaves the key out of its greeting", () => {
    setCloud(true);
    history.replaceState(null, "", "/r/abcdefghijkl/output/main");
    client("output", "https://cloud.example");
    FakeSocket.last().open();
    expect(FakeSocket.last().sent.map((s) => JSON.parse(s))).toEqual([{ type: "hello", role: "output" }]);
  });

  it("outside cloud mode the greeting never carries a key", () => {
    history.replaceState(null, "", "/r/abcdefghijkl/#k=c_control");
    const c = client("control");
    FakeSocket.last().open();
    expect(JSON.parse(FakeSocket.last().sent[0])).toEqual({ type: "hello", role: "control", pageId: c.pageId });
  });

  it("drops frames that are not JSON objects and hands every other message on", () => {
    const c = client("output");
    const seen: string[] = [];
    c.on((m) => seen.push(m.type));
    FakeSocket.last().open();
    for (const junk of ["{not json", "42", "null", '"text"', "{}"]) FakeSocket.last().receive(junk);
    FakeSocket.last().receive({ type: "command", command: { type: "next" } });
    FakeSocket.last().receive({ type: "something-new" });
    expect(seen).toEqual(["command", "something-new"]);
  });

  it("close ends reconnection and removed listeners hear nothing", () => {
    vi.useFakeTimers();
    const c = client("output");
    const heard = vi.fn();
    const off = c.on(heard);
    off();
    FakeSocket.last().open();
    FakeSocket.last().receive({ type: "presence", controlConnected: true, clients: 1 });
    expect(heard).not.toHaveBeenCalled();
    FakeSocket.last().close(1006);
    c.close();
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.all).toHaveLength(1);
  });
});

describe("publish, command and the broadcast channel", () => {
  function sentTypes(socket: FakeSocket) {
    return socket.sent.map((s) => JSON.parse(s).type);
  }

  it("publish goes on the open socket and always on the channel", () => {
    const control = client("control");
    const output = client("output", "");
    const states: number[] = [];
    output.on((m) => m.type === "state" && states.push(m.state.updatedAt));
    const socket = FakeSocket.last();
    control.publish(stamped(1));
    expect(sentTypes(socket)).toEqual([]);
    socket.open();
    control.publish(stamped(2));
    expect(sentTypes(socket)).toEqual(["hello", "state"]);
    expect(states).toEqual([1, 2]);
  });

  it.each(["control", "remote", "output"] as const)("a display page takes a channel state whoever sent it (%s)", (from) => {
    const output = client("output", "");
    const states: number[] = [];
    output.on((m) => m.type === "state" && states.push(m.state.updatedAt));
    new FakeChannel("corvela").postMessage({ from, msg: { type: "state", state: stamped(7) } } satisfies ChannelEnvelope);
    expect(states).toEqual([7]);
  });

  it("a control page never takes states from the channel", () => {
    const control = client("control");
    const heard = vi.fn();
    control.on(heard);
    new FakeChannel("corvela").postMessage({ from: "control", msg: { type: "state", state: stamped(5) } } satisfies ChannelEnvelope);
    expect(heard).not.toHaveBeenCalled();
  });

  it("a command goes on the socket when open, else on the channel, never both", () => {
    const remote = client("remote");
    const control = client("control", "");
    const commands: RemoteCommand[] = [];
    control.on((m) => m.type === "command" && commands.push(m.command));
    const remoteSocket = FakeSocket.all[0];
    remote.command({ type: "next" });
    expect(commands).toEqual([{ type: "next" }]);
    remoteSocket.open();
    remote.command({ type: "timer", action: "start" });
    expect(sentTypes(remoteSocket)).toEqual(["hello", "command"]);
    expect(commands).toHaveLength(1);
  });

  it("a control page takes channel commands only while its socket is not open", () => {
    const control = client("control");
    const commands: string[] = [];
    control.on((m) => m.type === "command" && commands.push(m.command.type));
    const sibling = new FakeChannel("corvela");
    const send = (type: "next" | "prev") => sibling.postMessage({ from: "remote", msg: { type: "command", command: { type } } });
    send("next");
    FakeSocket.last().open();
    send("prev");
    FakeSocket.last().close(1006);
    send("next");
    expect(commands).toEqual(["next", "next"]);
  });

  it("display pages ignore channel commands and unknown envelopes", () => {
    const output = client("output");
    const heard = vi.fn();
    output.on(heard);
    const sibling = new FakeChannel("corvela");
    sibling.postMessage({ from: "remote", msg: { type: "command", command: { type: "next" } } });
    sibling.postMessage({ from: "control", msg: { type: "welcome", state: stamped(1) } });
    sibling.postMessage("junk");
    sibling.postMessage(null);
    expect(heard).not.toHaveBeenCalled();
  });
});

describe("other control pages", () => {
  const browser = { id: 1, shell: "browser", address: "127.0.0.1", local: true } as const;
  const desktop = { id: 2, shell: "desktop", address: "127.0.0.1", local: true } as const;
  const lan = { id: 3, shell: "browser", address: "192.168.1.20", local: false } as const;

  it.each([
    { name: "an older server says nothing", message: {}, self: 1, expected: null },
    { name: "alone", message: { controls: 1, controlPages: [browser] }, self: 1, expected: NoOtherControls },
    { name: "one more here", message: { controls: 2, controlPages: [browser, lan] }, self: 1, expected: { count: 1, known: [lan] } },
    { name: "one on another instance", message: { controls: 2, controlPages: [{ id: 1, shell: "browser" }] }, self: 1, expected: { count: 1, known: [] } },
    { name: "an unknown shell is a browser", message: { controls: 2, controlPages: [browser, { ...desktop, shell: "kiosk" }] }, self: 1, expected: { count: 1, known: [{ ...desktop, shell: "browser" }] } },
    { name: "entries that do not parse are skipped", message: { controls: 2, controlPages: [browser, null, { shell: "desktop" }, "x"] }, self: 1, expected: { count: 1, known: [] } },
    { name: "a list that is not one", message: { controls: 3, controlPages: "both" }, self: 1, expected: { count: 2, known: [] } },
    { name: "a count that is not a number", message: { controls: "2", controlPages: [browser, lan] }, self: 1, expected: null },
  ])("$name", ({ message, self, expected }) => {
    expect(readOtherControls(message as never, self)).toEqual(expected);
  });

  it("a control page says hello with its own id, the same after a reconnection, and learns who else is there", () => {
    vi.useFakeTimers();
    const c = client("control");
    FakeSocket.last().open();
    const hello = JSON.parse(FakeSocket.last().sent[0]);
    expect(hello).toEqual({ type: "hello", role: "control", pageId: c.pageId });
    expect(c.pageId).not.toBe(client("control").pageId);

    const socket = FakeSocket.all[0];
    socket.receive({ type: "welcome", state: stamped(1), controlConnected: true, clients: 0, controls: 2, controlPages: [browser, desktop], self: 1 });
    expect(c.otherControls).toEqual({ count: 1, known: [desktop] });
    // Presence does not repeat the page's own id: the one from the welcome still holds.
    socket.receive({ type: "presence", controlConnected: true, clients: 0, controls: 3, controlPages: [browser, desktop, lan] });
    expect(c.otherControls).toEqual({ count: 2, known: [desktop, lan] });
    socket.receive({ type: "presence", controlConnected: true, clients: 0, controls: 1, controlPages: [browser] });
    expect(c.otherControls).toBe(NoOtherControls);

    socket.receive({ type: "presence", controlConnected: true, clients: 0, controls: 2, controlPages: [browser, lan] });
    socket.close(1006);
    // Nobody can be vouched for while the link is down.
    expect(c.otherControls).toBe(NoOtherControls);
    vi.advanceTimersByTime(400);
    const again = FakeSocket.last();
    expect(again).not.toBe(socket);
    again.open();
    expect(JSON.parse(again.sent[0]).pageId).toBe(c.pageId);
  });

  // The control room takes the server's state when the server says another control page
  // is there or made the state since; the stamps never decide.
  const at = (updatedAt: number) => stamped(updatedAt);
  it.each([
    { name: "alone, start state newer by the clock", welcome: { state: at(900), controls: 1 }, takes: false },
    { name: "alone, its own state", welcome: { state: at(100), controls: 1, stateBy: "self" }, takes: false },
    { name: "alone, made by another since, older by the clock", welcome: { state: at(1), controls: 1, stateBy: "other" }, takes: true },
    { name: "another control page connected", welcome: { state: at(1), controls: 2, stateBy: "self" }, takes: true },
    { name: "another control page on the start state", welcome: { state: at(1), controls: 2 }, takes: true },
    { name: "an older server that does not say", welcome: { state: at(900) }, takes: false },
    { name: "a state that does not parse", welcome: { state: { program: null }, controls: 2, stateBy: "other" }, takes: false },
  ])("welcome: $name", ({ welcome, takes }) => {
    const message = { type: "welcome", controlConnected: true, clients: 0, controlPages: [], self: 1, ...welcome };
    expect(welcomeTakesOver(message as never)).toBe(takes);
  });
});

describe("held state", () => {
  const held = stamped(100, "held");
  it.each([
    ["a newer state replaces it", { type: "state", state: stamped(101, "new") }, "new"],
    ["an equal stamp replaces it", { type: "state", state: stamped(100, "same") }, "same"],
    ["an older state does not", { type: "state", state: stamped(99, "old") }, "held"],
    ["a greeting always does", { type: "welcome", state: stamped(1, "greeting"), controlConnected: false, clients: 1 }, "greeting"],
    ["a state without a stamp does not", { type: "state", state: { stage: { message: "bad" } } }, "held"],
    ["a presence report does not", { type: "presence", controlConnected: true, clients: 2 }, "held"],
  ])("%s", (_name, message, expected) => {
    expect(takeState(held, message as never).stage.message).toBe(expected);
  });
});

describe("useLiveView", () => {
  it("follows the greeting, newer states, status, and sends commands", () => {
    const { result, unmount } = renderHook(() => useLiveView("remote"));
    const socket = FakeSocket.last();
    expect(result.current.status).toBe("connecting");
    const start = result.current.state.updatedAt;
    act(() => {
      socket.open();
      socket.receive({ type: "welcome", state: stamped(start - 10_000, "greeting"), controlConnected: true, clients: 2 });
    });
    expect(result.current.state.stage.message).toBe("greeting");
    expect([result.current.status, result.current.controlConnected]).toEqual(["online", true]);
    act(() => socket.receive({ type: "state", state: stamped(start - 20_000, "older") }));
    expect(result.current.state.stage.message).toBe("greeting");
    act(() => socket.receive({ type: "state", state: stamped(start - 5000, "newer") }));
    expect(result.current.state.stage.message).toBe("newer");
    act(() => result.current.send({ type: "blackout" }));
    expect(JSON.parse(socket.sent[1])).toEqual({ type: "command", command: { type: "blackout" } });
    unmount();
    expect(socket.readyState).toBe(3);
  });

  it("reports local at once when there is no server address", () => {
    window.corvelaPhone = true;
    const { result } = renderHook(() => useLiveView("remote"));
    expect(result.current.status).toBe("local");
  });

  it("keeps its own start state when no newer one arrives on the channel", () => {
    const { result } = renderHook(() => useLiveView("output"));
    const own = result.current.state;
    act(() => new FakeChannel("corvela").postMessage({ from: "control", msg: { type: "state", state: stamped(own.updatedAt - 1, "replayed") } }));
    expect(result.current.state).toBe(own);
  });
});

it("useNowTicker refreshes the time every period", () => {
  vi.useFakeTimers();
  vi.setSystemTime(10_000);
  const { result } = renderHook(() => useNowTicker(500));
  expect(result.current).toBe(10_000);
  act(() => vi.advanceTimersByTime(499));
  expect(result.current).toBe(10_000);
  act(() => vi.advanceTimersByTime(1));
  expect(result.current).toBe(10_500);
});
