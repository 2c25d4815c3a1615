// Browser-side driver of the live link and the local store for the
// foundation flows: the test calls these through page.evaluate.
import * as store from "../../content/db";
import { defaultLiveState, type LiveState } from "../../live/state";
import { SyncClient, takeState } from "../../live/sync";
import type { Role } from "../../live/protocol";

interface Probe {
  state: LiveState;
  status: string;
  received: number;
  publish: (message: string, updatedAt?: number) => number;
}

declare global {
  interface Window {
    probe?: Probe;
    startProbe: (role: Role) => void;
    store: typeof store;
    defaultLiveState: typeof defaultLiveState;
  }
}

window.store = store;
window.defaultLiveState = defaultLiveState;

// A page of the show: holds the newest state as display pages do; as a
// control page it answers every greeting with its current state, as the
// control room does.
window.startProbe = (role: Role) => {
  const client = new SyncClient(role);
  const probe: Probe = {
    state: defaultLiveState(),
    status: client.status,
    received: 0,
    publish(message, updatedAt = Date.now()) {
      probe.state = { ...probe.state, stage: { ...probe.state.stage, message }, updatedAt };
      client.publish(probe.state);
      return updatedAt;
    },
  };
  client.on((message) => {
    if (role === "control") {
      if (message.type === "welcome") client.publish(probe.state);
      return;
    }
    if (message.type === "welcome" || message.type === "state") probe.received++;
    probe.state = takeState(probe.state, message);
  });
  client.onStatus(() => (probe.status = client.status));
  window.probe = probe;
};
