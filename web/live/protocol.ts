// Messages of the live link: WebSocket frames between pages and the server,
// and the envelopes on the "corvela" broadcast channel.
import type { RemoteCommand } from "./actions";
import type { LiveState } from "./state";

/** The role a page announces in its greeting. */
export const Roles = ["control", "remote", "output"] as const;
export type Role = (typeof Roles)[number];

export type SyncStatus = "connecting" | "online" | "local" | "denied";

// Page → server.
export interface HelloMessage {
  type: "hello";
  role: Role;
  key?: string;
  /** A control page's own id, the same across its reconnections: the server tells it whether the state it keeps is this page's. */
  pageId?: string;
}
export interface StateMessage {
  type: "state";
  state: LiveState;
}
export interface CommandMessage {
  type: "command";
  command: RemoteCommand;
}
export type ClientMessage = HelloMessage | StateMessage | CommandMessage;

// Server → page.

/** A control page as the server describes it to the other control pages. */
export interface ControlPageInfo {
  id: number;
  shell: "desktop" | "browser";
  /** Its IP; absent in hosted mode. */
  address?: string;
  /** Connected from the server's own computer; given with the address. */
  local?: boolean;
}

/** What control pages alone are told of the room's control pages; older servers leave it out. */
export interface ControlPresence {
  /** The room's control pages on every instance, the receiver included. */
  controls?: number;
  /** Those on the receiver's instance, the receiver included. */
  controlPages?: ControlPageInfo[];
}

export interface WelcomeMessage extends ControlPresence {
  type: "welcome";
  state: LiveState;
  controlConnected: boolean;
  clients: number;
  /** A control page's own id in `controlPages`. */
  self?: number;
  /**
   * Who made `state`, in the order states reached the server: this page itself ("self"),
   * or another control page or the server since ("other"); absent while the room holds
   * its start state.
   */
  stateBy?: "self" | "other";
}
export interface PresenceMessage extends ControlPresence {
  type: "presence";
  controlConnected: boolean;
  clients: number;
}
/**
 * The server kept nothing of a state this control page sent, and relayed nothing; older
 * pages ignore the type. `state` is what the room keeps instead, what the screens show.
 */
export interface RefusedMessage {
  type: "refused";
  what: "state";
  reason: "too-large";
  /** Bytes of the state as the server serialises it, and the most it keeps. */
  size: number;
  limit: number;
  /** The refused state's stamp; absent when it was too big to be read at all. */
  updatedAt?: number;
  state: LiveState;
}
export type ServerMessage = WelcomeMessage | PresenceMessage | StateMessage | CommandMessage | RefusedMessage;

/** The largest state the server keeps, in bytes of its JSON text: a real show's is a few KB. */
export const StateLimitBytes = 256 * 1024;

/** What goes on the broadcast channel: a structured-clone object, not JSON text. */
export interface ChannelEnvelope {
  from: Role;
  msg: StateMessage | CommandMessage;
}

export const ChannelName = "corvela";
/** Close code by which the server refuses the page's key. */
export const KeyRefusedCloseCode = 4401;
