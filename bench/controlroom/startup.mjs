// Start-up of the desktop host: from launching it (under a private Xvfb, with
// temporary XDG folders) to the control room being interactive, its store
// ready and its state published: the first moment a command sent to the open
// API is answered "handledBy": "control".
//
//   node bench/controlroom/startup.mjs [--runs 5] [--host package/corvela] [--trace]
//
// --trace runs the host under strace (seccomp-filtered: only execve and
// connect are stopped on) and splits each launch where the time goes: the
// host's own start to the server's exec, to the web process's exec, to the
// first connection the pages make to the server, to the control room
// handling a command.
//
// The host always starts its server on port 8080, so the port must be free.
// Each run launches twice: on a fresh profile (the demo service is seeded into
// an empty IndexedDB) and again on that same profile. Polling sends
// /api/slide/next, which changes the live slide: harmless on a temporary profile.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, existsSync, statSync } from "node:fs";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { ascending, flag, numberOption, option, pause, percentile, repoRoot } from "../common.mjs";

const runs = numberOption("runs", 5);
const trace = flag("trace");
const host = resolve(repoRoot, option("host", "package/corvela"));
const Api = "http://127.0.0.1:8080";
if (!existsSync(host)) throw new Error(`host not built: ${host}`);

const portInUse = () =>
  new Promise((res) => {
    const socket = createConnection({ host: "127.0.0.1", port: 8080 });
    socket.once("connect", () => (socket.destroy(), res(true)));
    socket.once("error", () => res(false));
  });

async function startDisplay(work) {
  const display = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const number = await new Promise((res, rej) => {
    let text = "";
    display.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) res(text.trim());
    });
    display.once("exit", () => rej(new Error("Xvfb did not start")));
  });
  return { display, name: `:${number}` };
}

/** One launch: ms to the server's first answer and to the control room handling a command. */
async function launch(displayName, profile) {
  if (await portInUse()) throw new Error("port 8080 is in use: stop what listens there first");
  const env = { ...process.env, DISPLAY: displayName, XDG_DATA_HOME: join(profile, "data"), XDG_CACHE_HOME: join(profile, "cache"), XDG_CONFIG_HOME: join(profile, "config") };
  delete env.WAYLAND_DISPLAY;
  mkdirSync(profile, { recursive: true });
  const traceFile = join(profile, `trace-${Date.now()}.txt`);
  const startedAt = performance.now();
  const startedEpoch = Date.now();
  // A process group of its own, so that the web processes the host starts end with it.
  const child = trace
    ? spawn("strace", ["--seccomp-bpf", "-f", "-ttt", "-e", "trace=execve,connect", "-o", traceFile, host], { env, stdio: "ignore", detached: true })
    : spawn(host, [], { env, stdio: "ignore", detached: true });
  let serverAt = null;
  let controlAt = null;
  try {
    while (performance.now() - startedAt < 20_000) {
      if (child.exitCode !== null) throw new Error(`the host ended early (${child.exitCode})`);
      try {
        const answer = await (await fetch(`${Api}/api/slide/next`, { method: "POST" })).json();
        serverAt ??= performance.now() - startedAt;
        if (answer.handledBy === "control") {
          controlAt = performance.now() - startedAt;
          break;
        }
      } catch {
        /* not listening yet */
      }
      await pause(10);
    }
    if (controlAt === null) throw new Error("the control room never handled a command");
    return { serverAt, controlAt, phases: trace ? await phasesOf(traceFile, startedEpoch) : null };
  } finally {
    const gone = new Promise((r) => child.once("exit", r));
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      /* ended already */
    }
    await Promise.race([gone, pause(5000)]);
    if (child.exitCode === null) process.kill(-child.pid, "SIGKILL");
    // What is left of the group (web processes) goes too.
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      /* the group is gone */
    }
    // The server ends with its parent; wait until the port is free again.
    for (let i = 0; i < 100 && (await portInUse()); i++) await pause(50);
  }
}

/** ms from the launch to the host's exec, the server's exec, the web process's exec and the pages' first connection to the server. */
async function phasesOf(traceFile, startedEpoch) {
  await pause(200);
  const lines = readFileSync(traceFile, "utf8").split("\n");
  const at = (pattern) => {
    const line = lines.find((l) => pattern.test(l) && !/ENOENT/.test(l));
    return line ? Number(line.split(/\s+/)[1]) * 1000 - startedEpoch : NaN;
  };
  return {
    host: at(/execve\("[^"]*\/corvela"/),
    server: at(/execve\("[^"]*corvela-server"/),
    webProcess: at(/execve\("[^"]*WebKitWebProcess"/),
    firstConnection: at(/connect\(.*htons\(8080\)/),
  };
}

const work = mkdtempSync(join(tmpdir(), "corvela-startup-"));
const { display, name } = await startDisplay(work);
const fresh = [];
const again = [];
try {
  for (let run = 0; run < runs; run++) {
    const profile = join(work, `profile-${run}`);
    const first = await launch(name, profile);
    const second = await launch(name, profile);
    fresh.push(first);
    again.push(second);
    console.log(
      `run ${run + 1}: fresh profile server ${first.serverAt.toFixed(0)} ms, control ${first.controlAt.toFixed(0)} ms; ` +
        `same profile again server ${second.serverAt.toFixed(0)} ms, control ${second.controlAt.toFixed(0)} ms`,
    );
    for (const [label, r] of [["fresh", first], ["again", second]]) {
      if (!r.phases) continue;
      const p = r.phases;
      console.log(
        `  ${label}: host exec ${p.host.toFixed(0)} → server exec ${p.server.toFixed(0)} → web process exec ${p.webProcess.toFixed(0)} → ` +
          `pages' first connection ${p.firstConnection.toFixed(0)} → control answering ${r.controlAt.toFixed(0)} ms`,
      );
    }
  }
  const line = (label, list) => {
    const sorted = ascending(list.map((r) => r.controlAt));
    console.log(`${label}: launch → control room handling commands, median ${percentile(sorted, 50).toFixed(0)} ms, min ${sorted[0].toFixed(0)} ms, max ${sorted.at(-1).toFixed(0)} ms`);
  };
  line("fresh profile", fresh);
  line("second launch", again);
  console.log(`host ${host}, its pages ${resolve(host, "../web")} (index.html of ${statSync(resolve(host, "../web/index.html")).mtime.toISOString()})`);
} finally {
  display.kill("SIGTERM");
  await pause(200);
  rmSync(work, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}
