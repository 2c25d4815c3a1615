// Live change → module variable: a control page publishes 200 states one after the other,
// and the time until the module's `index` variable shows each is measured (loopback).
import { FakeControl, songState } from "./control.js";
import { FakeCompanion } from "./host.js";
import { TestServer } from "./server.js";

const changes = Number(process.env.CHANGES ?? 200);
const server = await new TestServer().start();
const host = new FakeCompanion();
try {
  await host.init({ host: "127.0.0.1", port: server.port, link: "" });
  await host.until(() => host.status?.status === "ok", 3000, "connecté");
  const control = await FakeControl.connect(server);
  const times = [];
  for (let i = 0; i < changes; i++) {
    const index = i % 3;
    // Each change differs from the one before, so that every one moves `index`.
    const state = songState(index, { title: `Chant ${i}` });
    const start = performance.now();
    control.publish(state);
    const at = await host.until(() => host.variables.title === `Chant ${i}` && host.variables.index === index + 1, 2000, `changement ${i}`);
    times.push(at - start);
  }
  await control.close();
  times.sort((a, b) => a - b);
  const pick = (q) => times[Math.min(times.length - 1, Math.ceil(q * times.length) - 1)];
  console.log(`${changes} changements : p50 ${pick(0.5).toFixed(2)} ms, p99 ${pick(0.99).toFixed(2)} ms, max ${times.at(-1).toFixed(2)} ms`);
} finally {
  await host.stop();
  await server.dispose();
}
