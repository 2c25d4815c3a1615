// The live link of a page: one WebSocket to the server and one broadcast
// channel to sibling windows of this browser. Network and storage failures
// are swallowed and retried; they never stop a page.
import { useCallback, useEffect, useRef, useState } from "react";
import { newId } from "../content/model";
import { isRecord } from "../shared/isRecord";
import type { RemoteCommand } from "./actions";
import {
  ChannelName,
  KeyRefusedCloseCode,
  type ChannelEnvelope,
  type ClientMessage,
  type ControlPageInfo,
  type ControlPresence,
  type Role,
  type ServerMessage,
  type SyncStatus,
  type WelcomeMessage,
} from "./protocol";
import { currentKey, isCloudMode, roomIdFromPath } from "./rooms";
import { serverBase } from "./serverBase";
import { defaultLiveState, type LiveState } from "./state";

/** Reconnection waits: 400, 800, 1600, 3200 ms, then 5000 ms for every later try. */
export function reconnectDelay(retry: number): number {
  return Math.min(5000, 400 * 2 ** retry);
}

/** The other control pages of the room: how many in all, and those the server describes (the ones on its own instance). */
export interface OtherControls {
  count: number;
  known: ControlPageInfo[];
}

/** Shared by every client and never changed, so that "still none" keeps the same value. */
export const NoOtherControls: OtherControls = { count: 0, known: [] };

function readControlPage(value: unknown): ControlPageInfo | null {
  if (!isRecord(value) || typeof value.id !== "number") return null;
  const page: ControlPageInfo = { id: value.id, shell: value.shell === "desktop" ? "desktop" : "browser" };
  if (typeof value.address === "string") {
    page.address = value.address;
    page.local = value.local === true;
  }
  return page;
}

/** The control pages other than `self` that a welcome or presence tells of; null from a server that does not count them. */
export function readOtherControls(message: ControlPresence, self: number | null): OtherControls | null {
  const { controls, controlPages } = message as Record<string, unknown>;
  if (typeof controls !== "number" || !Number.isFinite(controls)) return null;
  const listed = Array.isArray(controlPages) ? controlPages.map(readControlPage) : [];
  const known = listed.filter((page): page is ControlPageInfo => page !== null && page.id !== self);
  const count = Math.max(known.length, Math.floor(controls) - 1);
  return count === 0 ? NoOtherControls : { count, known };
}

export type MessageListener = (message: ServerMessage) => void;
export type StatusListener = () => void;

const SocketOpen = 1;

export class SyncClient {
  readonly role: Role;
  readonly base: string;
  status: SyncStatus = "connecting";
  controlConnected = false;
  clients = 0;
  /** Told to control pages only; none while the socket is down. */
  otherControls: OtherControls = NoOtherControls;
  /** Sent in a control page's hello; one per client, so a reloaded page is another page. */
  readonly pageId = newId();

  private selfId: number | null = null;
  private socket: WebSocket | null = null;
  private channel: BroadcastChannel | null = null;
  private readonly messageListeners = new Set<MessageListener>();
  private readonly statusListeners = new Set<StatusListener>();
  private retry = 0;
  private closed = false;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(role: Role, base: string = serverBase()) {
    this.role = role;
    this.base = base;
    if (typeof BroadcastChannel !== "undefined") {
      try {
        this.channel = new BroadcastChannel(ChannelName);
        this.channel.onmessage = (event) => this.receiveFromChannel(event.data);
      } catch {
        this.channel = null;
      }
    }
    this.connect();
  }

  get socketOpen(): boolean {
    return this.socket !== null && this.socket.readyState === SocketOpen;
  }

  publish(state: LiveState): void {
    const msg = { type: "state", state } as const;
    this.send(msg);
    this.post(msg);
  }

  command(command: RemoteCommand): void {
    const msg = { type: "command", command } as const;
    if (this.socketOpen) this.send(msg);
    else this.post(msg);
  }

  on(listener: MessageListener): () => void {
    this.messageListeners.add(listener);
    return () => this.messageListeners.delete(listener);
  }

  onStatus(listener: StatusListener): () => void {
    this.statusListeners.add(listener);
    return () => this.statusListeners.delete(listener);
  }

  close(): void {
    this.closed = true;
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
    const socket = this.socket;
    this.socket = null;
    try {
      socket?.close();
    } catch {
      /* already gone */
    }
    this.channel?.close();
    this.channel = null;
  }

  private setStatus(status: SyncStatus): void {
    this.status = status;
    for (const listener of [...this.statusListeners]) listener();
  }

  private emit(message: ServerMessage): void {
    for (const listener of [...this.messageListeners]) listener(message);
  }

  private connect(): void {
    if (this.closed || !this.base) {
      this.setStatus("local");
      return;
    }
    const room = roomIdFromPath();
    const url = this.base.replace(/^http/, "ws") + "/ws" + (room ? `?room=${room}` : "");
    let socket: WebSocket;
    try {
      socket = new WebSocket(url);
    } catch {
      this.scheduleReconnect();
      return;
    }
    this.socket = socket;
    socket.onopen = () => {
      if (socket !== this.socket) return;
      this.retry = 0;
      const hello: ClientMessage = { type: "hello", role: this.role };
      if (this.role === "control") hello.pageId = this.pageId;
      if (isCloudMode()) {
        const key = currentKey();
        if (key) hello.key = key;
      }
      this.send(hello);
    };
    socket.onmessage = (event) => {
      if (socket !== this.socket) return;
      this.receiveFromSocket(event.data);
    };
    socket.onclose = (event) => this.onSocketClose(socket, event.code);
    socket.onerror = () => {
      try {
        socket.close();
      } catch {
        /* closing anyway */
      }
    };
  }

  private onSocketClose(socket: WebSocket, code: number): void {
    // A socket replaced or dropped by close() no longer speaks for the client.
    if (socket !== this.socket) return;
    this.socket = null;
    this.selfId = null;
    this.otherControls = NoOtherControls;
    if (code === KeyRefusedCloseCode || (isCloudMode() && !roomIdFromPath())) {
      this.closed = true;
      this.setStatus("denied");
      return;
    }
    this.setStatus(this.channel ? "local" : "connecting");
    this.scheduleReconnect();
  }

  private scheduleReconnect(): void {
    if (this.closed) return;
    if (this.reconnectTimer !== null) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = null;
      this.retry += 1;
      this.connect();
    }, reconnectDelay(this.retry));
  }

  private receiveFromSocket(data: unknown): void {
    let message: unknown;
    try {
      message = JSON.parse(String(data));
    } catch {
      return;
    }
    if (!hasMessageType(message)) return;
    if (message.type === "welcome" || message.type === "presence") {
      this.controlConnected = Boolean(message.controlConnected);
      this.clients = typeof message.clients === "number" ? message.clients : 0;
      if (message.type === "welcome") this.selfId = typeof message.self === "number" ? message.self : null;
      this.otherControls = readOtherControls(message, this.selfId) ?? NoOtherControls;
      this.setStatus("online");
    }
    this.emit(message);
  }

  private receiveFromChannel(data: unknown): void {
    const msg = (data as Partial<ChannelEnvelope> | null)?.msg;
    if (!isRecord(msg)) return;
    if (msg.type === "state" && this.role !== "control") this.emit({ type: "state", state: msg.state });
    else if (msg.type === "command" && this.role === "control" && !this.socketOpen) this.emit({ type: "command", command: msg.command });
  }

  private send(msg: ClientMessage): void {
    if (!this.socketOpen) return;
    try {
      this.socket?.send(JSON.stringify(msg));
    } catch {
      /* the close handler takes over */
    }
  }

  private post(msg: ChannelEnvelope["msg"]): void {
    try {
      this.channel?.postMessage({ from: this.role, msg } satisfies ChannelEnvelope);
    } catch {
      /* a closed channel or an uncloneable value: siblings miss this one */
    }
  }
}

/** Only the type is checked here; each reader checks the fields it uses. */
function hasMessageType(value: unknown): value is ServerMessage {
  return isRecord(value) && typeof value.type === "string";
}

function isLiveState(value: unknown): value is LiveState {
  return isRecord(value) && typeof value.updatedAt === "number";
}

/**
 * Whether a control page greeted with `welcome` takes the server's state as what is live
 * instead of publishing its own: when another control page is connected, or the state was
 * made after the page's own last one, in the order states reached the server. Stamps are
 * never compared: they come from different computers' clocks, and a restarted server's
 * start state is stamped later than a show a page kept through the restart. A server that
 * does not say leaves the page publishing, as it always did.
 */
export function welcomeTakesOver(welcome: WelcomeMessage): boolean {
  if (!isLiveState(welcome.state)) return false;
  const others = readOtherControls(welcome, typeof welcome.self === "number" ? welcome.self : null);
  return (others !== null && others.count > 0) || welcome.stateBy === "other";
}

/** The state a display page keeps after a message: a greeting always wins, a state only when not older. */
export function takeState(held: LiveState, message: ServerMessage): LiveState {
  if (message.type === "welcome") return isLiveState(message.state) ? message.state : held;
  if (message.type === "state" && isLiveState(message.state) && message.state.updatedAt >= held.updatedAt) return message.state;
  return held;
}

export interface LiveViewValue {
  state: LiveState;
  status: SyncStatus;
  controlConnected: boolean;
  send: (command: RemoteCommand) => void;
}

/** What display pages use instead of a bare client: the newest state and the link status. */
export function useLiveView(role: Role): LiveViewValue {
  const [state, setState] = useState<LiveState>(() => defaultLiveState());
  const [status, setStatus] = useState<SyncStatus>("connecting");
  const [controlConnected, setControlConnected] = useState(false);
  const client = useRef<SyncClient | null>(null);

  useEffect(() => {
    const sync = new SyncClient(role);
    client.current = sync;
    const copyStatus = () => {
      setStatus(sync.status);
      setControlConnected(sync.controlConnected);
    };
    const offMessage = sync.on((message) => setState((held) => takeState(held, message)));
    const offStatus = sync.onStatus(copyStatus);
    copyStatus(); // the client may have settled on "local" before we listened
    return () => {
      offMessage();
      offStatus();
      sync.close();
      if (client.current === sync) client.current = null;
    };
  }, [role]);

  const send = useCallback((command: RemoteCommand) => client.current?.command(command), []);
  return { state, status, controlConnected, send };
}

/** The current time, refreshed every period; display pages redraw clocks from it. */
export function useNowTicker(periodMs: number = 250): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), periodMs);
    return () => clearInterval(timer);
  }, [periodMs]);
  return now;
}
