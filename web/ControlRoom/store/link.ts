// The link to the server: what the sync client says of itself and of the
// other control rooms, and what this page does with each message it brings.
import type { RefusedMessage, SyncStatus } from "../../live/protocol";
import { NoOtherControls, welcomeTakesOver, type OtherControls } from "../../live/sync";
import { isRecord } from "../../shared/isRecord";
import type { StoreContext } from "./context";
import type { ControlStore, ControlSyncClient } from "./index";
import { refusedByServer } from "./limits";

export interface LinkStatus {
  status: SyncStatus;
  clients: number;
}

export interface LinkState {
  link: LinkStatus;
  /** The other control rooms connected to the server, as it last said. */
  otherControls: OtherControls;
}

export const initialLink = (): LinkState => ({ link: { status: "connecting", clients: 0 }, otherControls: NoOtherControls });

/** What the store does with a command from a remote: given to it, so that the store only hands commands over. */
export type CommandHandler = (store: ControlStore, received: unknown) => void;

/** Follows a started client: its messages and its status. */
export function listen({ set, get, adoptLive }: StoreContext, client: ControlSyncClient, handleCommand: CommandHandler): void {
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

  client.on((message) => {
    // Wire input, typed only by its message: the handler reads it again.
    if (message.type === "command") handleCommand(get(), message.command);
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
  const copyStatus = () => set({ link: { status: client.status, clients: client.clients }, otherControls: client.otherControls ?? NoOtherControls });
  client.onStatus(copyStatus);
  // The client may have settled (no server address) before we listened.
  copyStatus();
}
