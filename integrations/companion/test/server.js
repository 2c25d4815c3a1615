// The real corvela-server for the module's tests: on a free loopback port, in folders of
// its own, stopped by the test. It can start again on the same port, as after a restart.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const serverBinary = process.env.CORVELA_SERVER ?? fileURLToPath(new URL("../../../build/server/corvela-server", import.meta.url));

export class TestServer {
  constructor() {
    this.root = mkdtempSync(join(tmpdir(), "corvela-companion-"));
    mkdirSync(join(this.root, "static"));
    writeFileSync(join(this.root, "static", "index.html"), "<!doctype html><html lang=\"fr\"></html>");
    this.port = 0;
    this.child = null;
  }

  /** Starts on the port it had, or a free one the first time. */
  async start() {
    const args = ["--port", String(this.port), "--bind", "127.0.0.1", "--static", join(this.root, "static"), "--data", join(this.root, "data")];
    if (this.hosted) args.unshift("--hosted");
    const child = spawn(serverBinary, args, { stdio: ["ignore", "pipe", "pipe"] });
    this.child = child;
    this.errors = "";
    child.stderr.on("data", (chunk) => (this.errors += chunk));
    const line = await new Promise((resolve, reject) => {
      let text = "";
      const timer = setTimeout(() => reject(new Error(`le serveur n'a pas démarré : ${text}${this.errors}`)), 10000);
      child.stdout.on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) {
          clearTimeout(timer);
          resolve(text.slice(0, text.indexOf("\n")));
        }
      });
      child.once("exit", (code) => reject(new Error(`le serveur s'est arrêté (${code}) : ${this.errors}`)));
    });
    this.port = Number(line.slice(line.lastIndexOf(":") + 1));
    return this;
  }

  async stop() {
    const child = this.child;
    this.child = null;
    if (!child || child.exitCode !== null) return;
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await exited;
  }

  async dispose() {
    await this.stop();
    rmSync(this.root, { recursive: true, force: true });
  }

  get base() {
    return `http://127.0.0.1:${this.port}`;
  }

  async live() {
    return (await fetch(`${this.base}/api/live`)).json();
  }
}
