// A stand-in for Companion: runs the module as Companion does, in a child process over
// its IPC channel, and records what the module tells it (variables, feedback values,
// status) with the time each arrived. Version 1 of the base ships no test helpers.
import { fork } from "node:child_process";
import { EventEmitter } from "node:events";
import { fileURLToPath } from "node:url";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));
// CORVELA_MODULE_DIR=pkg runs the packaged module (companion-module-build) instead of src/.
const packaged = process.env.CORVELA_MODULE_DIR;
const entry = packaged ? `${packaged}/main.js` : here("../src/main.js");
const manifest = packaged ? `${packaged}/companion/manifest.json` : here("../companion/manifest.json");

export class FakeCompanion extends EventEmitter {
  constructor() {
    super();
    this.variables = {};
    this.feedbacks = {};  // by feedback instance id
    this.status = null;
    this.logs = [];
    this.nextId = 1;
    this.pending = new Map();
    this.child = fork(entry, [], {
      env: { ...process.env, MODULE_MANIFEST: manifest, CONNECTION_ID: "corvela-test", VERIFICATION_TOKEN: "jeton" },
      stdio: ["ignore", "pipe", "pipe", "ipc"],
    });
    this.child.stdout.on("data", (chunk) => this.logs.push(String(chunk)));
    this.child.stderr.on("data", (chunk) => this.logs.push(String(chunk)));
    this.child.on("message", (message) => this.receive(message));
    // The module registers first; Companion speaks to it only once it has.
    this.registered = new Promise((resolve) => this.once("register", resolve));
  }

  receive(message) {
    if (message.direction === "response") {
      const waiting = this.pending.get(message.callbackId);
      this.pending.delete(message.callbackId);
      const payload = message.payload ? JSON.parse(message.payload) : undefined;
      if (message.success) waiting?.resolve(payload);
      else waiting?.reject(new Error(payload?.message ?? "échec"));
      return;
    }
    const payload = message.payload ? JSON.parse(message.payload) : undefined;
    const at = performance.now();
    switch (message.name) {
      case "setVariableValues":
      case "setVariableDefinitions":
        for (const { id, value } of payload.newValues ?? []) {
          this.variables[id] = value;
          this.emit("variable", id, value, at);
        }
        break;
      case "updateFeedbackValues":
        for (const { id, value } of payload.values) {
          this.feedbacks[id] = value;
          this.emit("feedback", id, value, at);
        }
        break;
      case "set-status":
        this.status = payload;
        this.emit("status", payload);
        break;
    }
    if (message.callbackId) this.child.send({ direction: "response", callbackId: message.callbackId, success: true, payload: JSON.stringify({}) });
    if (message.name === "register") this.emit("register");
  }

  call(name, payload) {
    const callbackId = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(callbackId, { resolve, reject });
      this.child.send({ direction: "call", name, payload: JSON.stringify(payload), callbackId });
    });
  }

  async init(config) {
    await this.registered;
    return this.call("init", { label: "corvela", isFirstInit: false, config, secrets: {}, lastUpgradeIndex: -1 });
  }

  /** Puts feedbacks on buttons, as a page with them would: { instanceId: [feedbackId, options] }. */
  placeFeedbacks(placed) {
    const feedbacks = {};
    for (const [id, [feedbackId, options = {}]] of Object.entries(placed))
      feedbacks[id] = { id, controlId: `bouton-${id}`, feedbackId, options, isInverted: false, disabled: false, upgradeIndex: null };
    return this.call("updateFeedbacks", { feedbacks });
  }

  async press(actionId, options = {}) {
    const result = await this.call("executeAction", { action: { id: `a${this.nextId}`, controlId: "bouton", actionId, options }, surfaceId: undefined });
    if (!result.success) throw new Error(result.errorMessage);
  }

  /** Resolves once `check()` holds, re-checked at every message; rejects after `timeoutMs`. */
  until(check, timeoutMs = 2000, what = "condition") {
    return new Promise((resolve, reject) => {
      const look = () => {
        if (!check()) return false;
        done();
        resolve(performance.now());
        return true;
      };
      const events = ["variable", "feedback", "status"];
      const done = () => {
        clearTimeout(timer);
        for (const e of events) this.off(e, look);
      };
      const timer = setTimeout(() => {
        done();
        reject(new Error(`attendu en ${timeoutMs} ms : ${what}`));
      }, timeoutMs);
      for (const e of events) this.on(e, look);
      look();
    });
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.kill("SIGTERM");
    await exited;
  }
}
