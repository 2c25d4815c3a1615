// A control page of the test's making over the live link: it publishes states and keeps
// the commands the server hands it, as the control room would.
import WebSocket from "ws";

export class FakeControl {
  static async connect(server) {
    const control = new FakeControl();
    control.socket = new WebSocket(`ws://127.0.0.1:${server.port}/ws`);
    control.commands = [];
    control.waiters = [];
    await new Promise((resolve, reject) => {
      control.socket.once("open", resolve);
      control.socket.once("error", reject);
    });
    const welcomed = new Promise((resolve) => (control.welcomed = resolve));
    control.socket.on("message", (data) => {
      const message = JSON.parse(String(data));
      if (message.type === "welcome") control.welcomed();
      if (message.type !== "command") return;
      control.commands.push(message.command);
      for (const wake of control.waiters.splice(0)) wake();
    });
    control.socket.send(JSON.stringify({ type: "hello", role: "control" }));
    await welcomed;
    return control;
  }

  publish(state) {
    this.socket.send(JSON.stringify({ type: "state", state }));
  }

  /** The next command the server hands over, within `timeoutMs`. */
  async nextCommand(timeoutMs = 2000) {
    const deadline = Date.now() + timeoutMs;
    while (this.commands.length === 0) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error("aucune commande reçue");
      await new Promise((resolve) => {
        this.waiters.push(resolve);
        setTimeout(resolve, left);
      });
    }
    return this.commands.shift();
  }

  async close() {
    const closed = new Promise((resolve) => this.socket.once("close", resolve));
    this.socket.close();
    await closed;
  }
}

const slide = (id, lines, extra = {}) => ({ id, kind: "song", section: "verse", label: "", text: { lines }, ...extra });

/** A full live state with a song on air at `index`, as a control room publishes it. */
export function songState(index, { title = "Grâce infinie", updatedAt = Date.now(), ...patch } = {}) {
  const slides = [slide("a", ["Grâce infinie", "de notre Dieu"]), slide("b", ["Refrain"], { section: "chorus", label: "Refrain" }), slide("c", ["Dernier couplet"])];
  return {
    program: slides[index],
    next: slides[index + 1] ?? null,
    programAt: updatedAt,
    blackout: false,
    logo: false,
    dualLook: true,
    transition: "fade",
    background: { type: "preset", id: "aurora" },
    item: { id: "song-1", title, slides: slides.map((s) => ({ id: s.id, label: s.label, section: s.section, excerpt: s.text.lines.join(" ") })) },
    index,
    stage: { message: "", timer: { running: false, startedAt: null, elapsedMs: 0 } },
    brand: { name: "Corvela", tagline: "Bienvenue" },
    updatedAt,
    ...patch,
  };
}
