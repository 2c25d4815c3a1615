// The pushed record: a WebSocket page of the "feed" role, which the server sends a record
// at every live change. It comes back by itself after any loss, waiting longer each time.
import WebSocket from "ws";

export const Backoff = { firstMs: 250, maxMs: 5000 };

export class FeedLink {
  /**
   * @param {import("./target.js").Target} target
   * @param {{ record(record: object): void, lost(reason: string, refused: boolean): void }} listener
   */
  constructor(target, listener) {
    this.target = target;
    this.listener = listener;
    this.wait = Backoff.firstMs;
    this.socket = null;
    this.timer = null;
    this.stopped = false;
    this.connected = false;
    this.open();
  }

  open() {
    if (this.stopped) return;
    const socket = new WebSocket(this.target.ws, { handshakeTimeout: 3000 });
    this.socket = socket;
    socket.on("open", () => {
      const hello = { type: "hello", role: "feed" };
      if (this.target.key) hello.key = this.target.key;
      socket.send(JSON.stringify(hello));
    });
    socket.on("message", (data) => {
      let message;
      try {
        message = JSON.parse(String(data));
      } catch {
        return;
      }
      if (message?.type !== "live" || typeof message.live !== "object" || message.live === null) return;
      // A record is the proof the server took us: only then does the wait start over.
      this.connected = true;
      this.wait = Backoff.firstMs;
      this.listener.record(message.live);
    });
    socket.on("error", () => {});  // "close" follows and says it
    socket.on("close", (code) => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.connected = false;
      if (this.stopped) return;
      const refused = code === 4401;
      this.listener.lost(refused ? "Clé refusée par le serveur." : "Serveur injoignable.", refused);
      this.retry(refused);
    });
  }

  retry(refused) {
    // A refused key stays refused until someone changes the link: no hurry then.
    const wait = refused ? Backoff.maxMs : this.wait;
    this.wait = Math.min(this.wait * 2, Backoff.maxMs);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.open();
    }, wait);
  }

  stop() {
    this.stopped = true;
    if (this.timer) clearTimeout(this.timer);
    const socket = this.socket;
    this.socket = null;
    socket?.terminate();
  }
}
