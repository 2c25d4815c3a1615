// The module run as Companion runs it, against the real corvela-server.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { FakeControl, songState } from "./control.js";
import { FakeCompanion } from "./host.js";
import { TestServer } from "./server.js";
import { targetOf } from "../src/target.js";

// A change must reach a variable or a feedback within this on loopback.
const FollowMs = 100;

async function started() {
  const server = await new TestServer().start();
  const host = new FakeCompanion();
  await host.init({ host: "127.0.0.1", port: server.port, link: "" });
  await host.until(() => host.status?.status === "ok", 3000, "connecté");
  return { server, host };
}

describe("targets", () => {
  const cases = [
    { name: "a local server", config: { host: "192.168.1.20", port: 8080 }, expected: { api: "http://192.168.1.20:8080/api", ws: "ws://192.168.1.20:8080/ws", key: "" } },
    { name: "an IPv6 address is bracketed", config: { host: "::1", port: 9000 }, expected: { api: "http://[::1]:9000/api", ws: "ws://[::1]:9000/ws" } },
    {
      name: "a hosted room's link wins over the address",
      config: { host: "127.0.0.1", port: 8080, link: " https://corvela.example.org/r/abcdefghij12/remote#k=r_secret " },
      expected: { api: "https://corvela.example.org/api/r/abcdefghij12", ws: "wss://corvela.example.org/ws?room=abcdefghij12", key: "r_secret", room: "abcdefghij12" },
    },
    { name: "a link without its key", config: { link: "https://corvela.example.org/r/abcdefghij12/remote" }, error: true },
    { name: "a link that is not a room's", config: { link: "https://corvela.example.org/remote#k=r_x" }, error: true },
    { name: "no address", config: { host: "", port: 8080 }, error: true },
    { name: "a port out of range", config: { host: "127.0.0.1", port: 70000 }, error: true },
  ];
  for (const c of cases)
    it(c.name, () => {
      const target = targetOf(c.config);
      if (c.error) assert.ok("error" in target, JSON.stringify(target));
      else for (const [field, value] of Object.entries(c.expected)) assert.equal(target[field], value, field);
    });
});

describe("actions", () => {
  let server;
  let host;
  before(async () => ({ server, host } = await started()));
  after(async () => {
    await host.stop();
    await server.dispose();
  });

  // Without a control room the server applies these itself: the live state shows it.
  const applied = [
    { action: "blackout", options: { mode: "on" }, field: "blackout", value: true },
    { action: "blackout", options: { mode: "toggle" }, field: "blackout", value: false },
    { action: "blackout", options: { mode: "toggle" }, field: "blackout", value: true },
    { action: "blackout", options: { mode: "off" }, field: "blackout", value: false },
    { action: "logo", options: { mode: "on" }, field: "logo", value: true },
    { action: "logo", options: { mode: "toggle" }, field: "logo", value: false },
    { action: "logo", options: { mode: "off" }, field: "logo", value: false },
    { action: "stage_message", options: { message: "Prière dans 5 min \"ensemble\"" }, field: "message", value: "Prière dans 5 min \"ensemble\"" },
    { action: "stage_message_clear", options: {}, field: "message", value: "" },
    { action: "stopwatch", options: { action: "start" }, field: "stopwatchRunning", value: true },
    { action: "stopwatch", options: { action: "stop" }, field: "stopwatchRunning", value: false },
    { action: "stopwatch", options: { action: "reset" }, field: "stopwatchSeconds", value: 0 },
    { action: "blackout", options: { mode: "on" }, field: "blackout", value: true },
    { action: "clear", options: {}, field: "blackout", value: false },
  ];
  it("those the server applies change the live state as their command does", async () => {
    for (const { action, options, field, value } of applied) {
      await host.press(action, options);
      assert.equal((await server.live())[field], value, `${action} ${JSON.stringify(options)}`);
    }
  });

  // These need the control room's library: the command reaches it, as the open API sends it.
  const relayed = [
    { action: "next", options: {}, command: { type: "next" } },
    { action: "prev", options: {}, command: { type: "prev" } },
    { action: "goto_slide", options: { n: 3 }, command: { type: "goto", index: 2 } },
    { action: "goto_item", options: { n: 1 }, command: { type: "gotoItem", index: 0 } },
    { action: "goto_item", options: { n: 4 }, command: { type: "gotoItem", index: 3 } },
    { action: "dual_look", options: { mode: "off" }, command: { type: "dualLook", on: false } },
    { action: "dual_look", options: { mode: "toggle" }, command: { type: "dualLook" } },
    { action: "bible", options: { reference: "Jean 3:16", version: "LSG" }, command: { type: "bible", reference: "Jean 3:16", version: "LSG" } },
    { action: "bible", options: { reference: "Ps 23", version: "" }, command: { type: "bible", reference: "Ps 23" } },
    { action: "blackout", options: { mode: "on" }, command: { type: "blackout", on: true } },
    { action: "stopwatch", options: { action: "reset" }, command: { type: "timer", action: "reset" } },
  ];
  it("those that need the control room reach it as their command", async () => {
    const control = await FakeControl.connect(server);
    try {
      for (const { action, options, command } of relayed) {
        await host.press(action, options);
        assert.deepEqual(await control.nextCommand(), command, action);
      }
    } finally {
      await control.close();
    }
  });

  it("a refused call fails the press", async () => {
    await assert.rejects(host.press("goto_slide", { n: 0 }), /Numéro de diapositive invalide/);
  });
});

describe("following the show", () => {
  let server;
  let host;
  let control;
  before(async () => {
    ({ server, host } = await started());
    await host.placeFeedbacks({
      blackout: ["blackout_on"],
      logo: ["logo_on"],
      slide2: ["slide_live", { n: 2 }],
      running: ["stopwatch_running"],
      control: ["control_connected"],
    });
  });
  after(async () => {
    await control?.close();
    await host.stop();
    await server.dispose();
  });

  /** Runs `change`, then waits for `check`; fails past FollowMs. */
  async function follows(what, change, check) {
    const start = performance.now();
    await change();
    const at = await host.until(check, 2000, what);
    assert.ok(at - start < FollowMs, `${what} : ${Math.round(at - start)} ms`);
  }

  it("the control room connecting lights its feedback", async () => {
    await follows("régie connectée", async () => (control = await FakeControl.connect(server)), () => host.feedbacks.control === true);
  });

  const steps = [
    { what: "a song on air", state: () => songState(0), check: (v, f) => v.title === "Grâce infinie" && v.index === 1 && v.count === 3 && v.text === "Grâce infinie\nde notre Dieu" && v.next_text === "Refrain" && v.section === "verse" && v.label === "Couplet" && f.slide2 === false },
    { what: "its second slide", state: () => songState(1), check: (v, f) => v.index === 2 && v.label === "Refrain" && v.section === "chorus" && f.slide2 === true },
    { what: "blackout", state: () => songState(1, { blackout: true }), check: (v, f) => f.blackout === true },
    { what: "logo", state: () => songState(1, { logo: true }), check: (v, f) => f.logo === true && f.blackout === false },
    { what: "a stage message", state: () => songState(1, { stage: { message: "Fin à 11 h 🙏", timer: { running: false, startedAt: null, elapsedMs: 0 } } }), check: (v) => v.message === "Fin à 11 h 🙏" },
    {
      what: "the stopwatch running",
      state: () => songState(1, { stage: { message: "", timer: { running: true, startedAt: Date.now() - 65_000, elapsedMs: 0 } } }),
      check: (v, f) => f.running === true && v.stopwatch === "1:05" && v.stopwatch_seconds === 65,
    },
    { what: "the stopwatch paused", state: () => songState(1, { stage: { message: "", timer: { running: false, startedAt: null, elapsedMs: 125_000 } } }), check: (v, f) => f.running === false && v.stopwatch === "2:05" },
  ];
  for (const step of steps)
    it(`${step.what}: variables and feedbacks follow within ${FollowMs} ms`, async () => {
      await follows(step.what, () => control.publish(step.state()), () => step.check(host.variables, host.feedbacks));
    });

  it("the clock variable shows the server's time", async () => {
    assert.match(String(host.variables.clock), /^\d\d:\d\d:\d\d$/);
  });

  it("the control room leaving darkens its feedback", async () => {
    const leaving = control;
    control = null;
    await follows("régie partie", () => leaving.close(), () => host.feedbacks.control === false);
  });
});

describe("losing the server", () => {
  it("marks the connection in error, clears the variables, and recovers without a restart", async () => {
    const { server, host } = await started();
    try {
      await host.placeFeedbacks({ blackout: ["blackout_on"] });
      const control = await FakeControl.connect(server);
      control.publish(songState(0, { blackout: true }));
      await host.until(() => host.variables.title === "Grâce infinie" && host.feedbacks.blackout === true, 2000, "à l'écran");
      await control.close();

      await server.stop();
      await host.until(() => host.status?.status === "connection_failure", 2000, "erreur de connexion");
      for (const [id, value] of Object.entries(host.variables)) assert.equal(value, "", id);
      await host.until(() => host.feedbacks.blackout === false, 500, "noir éteint");

      // Down a while, so that the module has waited longer between its tries.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      await server.start();
      await host.until(() => host.status?.status === "ok", 8000, "reconnecté");
      // The restarted server kept nothing: the record of its fresh state fills the variables again.
      assert.equal(host.variables.index, 0);
      assert.equal(host.variables.stopwatch, "0:00");
      await host.press("logo", { mode: "on" });
      assert.equal((await server.live()).logo, true);
    } finally {
      await host.stop();
      await server.dispose();
    }
  });
});

describe("a hosted room", () => {
  it("reads and drives through the room's link and key", async () => {
    const server = new TestServer();
    server.hosted = true;
    await server.start();
    const host = new FakeCompanion();
    try {
      const made = await (await fetch(`${server.base}/api/rooms`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" })).json();
      await host.init({ host: "", port: 8080, link: `${server.base}/r/${made.id}/remote#k=${made.keys.remote}` });
      await host.placeFeedbacks({ blackout: ["blackout_on"] });
      await host.until(() => host.status?.status === "ok", 3000, "connecté à l'espace");
      await host.press("blackout", { mode: "on" });
      await host.until(() => host.feedbacks.blackout === true, 2000, "noir suivi");
      // The view key only reads: the command is refused, the feed still follows.
      await host.call("updateConfigAndLabel", { label: "corvela", config: { host: "", port: 8080, link: `${server.base}/r/${made.id}/output#k=${made.keys.view}` }, secrets: {} });
      await host.until(() => host.status?.status === "ok" && host.feedbacks.blackout === true, 3000, "lecture seule");
      await assert.rejects(host.press("logo", { mode: "on" }), /Clé/);
    } finally {
      await host.stop();
      await server.dispose();
    }
  });
});
