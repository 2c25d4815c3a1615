// Checks what the pages need from a host window and reports each result
// through the bridge; the window tests read the reports on stdout. The
// scenario (CORVELA_PROBE_SCENARIO) picks what the page does.
const host = window.corvelaHost;
const server = "http://127.0.0.1:8080";

const report = (check, data) => host.invoke("probe.report", { check, ...data });
const failure = (error) => ({ error: String(error && error.message ? error.message : error) });
const within = (ms, promise) =>
  Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error("timeout")), ms))]);

// Every byte value, in a file larger than one chunk of String.fromCharCode.
function fileBytes(length) {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) bytes[i] = (i * 7 + 3) % 256;
  return bytes;
}

function base64(bytes) {
  let binary = "";
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

function countInIndexedDB() {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open("probe", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("counter");
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction("counter", "readwrite");
      const store = tx.objectStore("counter");
      let value;
      const get = store.get("count");
      get.onsuccess = () => {
        value = (get.result || 0) + 1;
        store.put(value, "count");
      };
      tx.oncomplete = () => {
        db.close();
        resolve(value);
      };
      tx.onerror = () => reject(tx.error);
    };
  });
}

function firstWebSocketMessage() {
  return new Promise((resolve, reject) => {
    const socket = new WebSocket(server.replace(/^http/, "ws") + "/ws");
    // Pages announce themselves first; the server's greeting answers that.
    socket.onopen = () => socket.send(JSON.stringify({ type: "hello", role: "output" }));
    socket.onmessage = (event) => {
      socket.close();
      resolve({ opened: true, first: String(event.data).slice(0, 200) });
    };
    socket.onerror = () => reject(new Error("websocket error"));
  });
}

async function openOutput(kind) {
  const label = "output-" + kind;
  if (await host.invoke("window.exists", { label })) {
    await host.invoke("window.focus", { label });
    return "focused";
  }
  const created = await host.invoke("window.create", {
    label,
    url: server + "/output/" + kind,
    title: "Corvela — Projection plein écran",
    width: 1280,
    height: 720,
    decorations: kind !== "main",
    background: "#000000",
  });
  return created.created ? "created" : "focused";
}

async function rejection(call) {
  try {
    await call();
    return "accepted";
  } catch (error) {
    return String(error.message);
  }
}

async function main() {
  await report("marker", { origin: location.origin, secure: window.isSecureContext, info: await host.invoke("app.info") });

  // Saving files: through the bridge, then by the engine's own download of a link.
  try {
    const first = await host.invoke("file.save", { name: "culte du dimanche.pdf", data: base64(fileBytes(300000)) });
    const second = await host.invoke("file.save", { name: "culte du dimanche.pdf", data: btoa("second") });
    await report("file-save", {
      first,
      second,
      slash: await rejection(() => host.invoke("file.save", { name: "../x.pdf", data: "" })),
      garbled: await rejection(() => host.invoke("file.save", { name: "x.pdf", data: "%%%%" })),
    });
  } catch (error) {
    await report("file-save", failure(error));
  }

  try {
    const ended = new Promise((resolve) => window.addEventListener("corvela-host-download", (event) => resolve(event.detail), { once: true }));
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob(["engine download"], { type: "application/pdf" }));
    link.download = "culte du dimanche.pdf";
    document.body.appendChild(link);
    link.click();
    link.remove();
    await report("file-download", await within(10000, ended));
  } catch (error) {
    await report("file-download", failure(error));
  }

  try {
    // A path from the page is ignored: only the saved files' folder opens.
    await report("file-folder", { result: await host.invoke("file.showFolder", { path: "/etc" }) });
  } catch (error) {
    await report("file-folder", failure(error));
  }

  try {
    const local = Number(localStorage.getItem("probe.count") || "0") + 1;
    localStorage.setItem("probe.count", String(local));
    sessionStorage.setItem("probe.session", "yes");
    await report("storage", {
      localStorage: local,
      sessionStorage: sessionStorage.getItem("probe.session"),
      indexedDB: await countInIndexedDB(),
    });
  } catch (error) {
    await report("storage", failure(error));
  }

  try {
    const response = await within(5000, fetch(server + "/api/info"));
    await report("http", { status: response.status, body: await response.json() });
  } catch (error) {
    await report("http", failure(error));
  }

  try {
    await report("websocket", await within(5000, firstWebSocketMessage()));
  } catch (error) {
    await report("websocket", failure(error));
  }

  try {
    const peerMessage = new Promise((resolve) => {
      const channel = new BroadcastChannel("probe");
      channel.onmessage = (event) => {
        if (event.data === "peer ready") channel.postMessage("ping");
        else resolve(String(event.data));
      };
    });
    await host.invoke("window.create", { label: "probe-peer", url: "peer.html", title: "peer", width: 320, height: 200 });
    await report("broadcast", { received: await within(5000, peerMessage) });
  } catch (error) {
    await report("broadcast", failure(error));
  }

  try {
    const first = await openOutput("main");
    const second = await openOutput("main");
    // Give the window manager's focus a moment to settle.
    await new Promise((resolve) => setTimeout(resolve, 500));
    await report("output", { first, second, state: await host.invoke("window.state", { label: "output-main" }) });
  } catch (error) {
    await report("output", failure(error));
  }

  await report("refusals", {
    fileAddress: await rejection(() => host.invoke("window.create", { label: "x", url: "file:///etc/passwd" })),
    unknownMethod: await rejection(() => host.invoke("process.spawn", { program: "/bin/sh" })),
    badLabel: await rejection(() => host.invoke("window.create", { label: "a b", url: server })),
    missingWindow: await rejection(() => host.invoke("window.focus", { label: "nowhere" })),
  });

  document.getElementById("status").textContent = "probe done";
  await report("done", {});
}

// The page's own end and return: each load counts itself in IndexedDB (which
// must outlive the web process) and reports what page.recovery says.
async function comeBackScenario() {
  const recovery = await host.invoke("page.recovery");
  const load = await countInIndexedDB();
  await report("load-" + load, { ...recovery, again: await host.invoke("page.recovery") });
  // The first load ends its own process through the host; the test kills the second from outside.
  if (load === 1) await host.invoke("probe.endProcess");
}

// Busy for 9 s, which is allowed, then stuck for good, which is not.
async function stallScenario() {
  const recovery = await host.invoke("page.recovery");
  if (recovery.restarted) {
    await report("stall-recovered", recovery);
    return;
  }
  const until = Date.now() + 9000;
  while (Date.now() < until) {
    /* busy */
  }
  await report("busy-done", recovery);
  for (;;) {
    /* stuck */
  }
}

// A confirm left open: the page waits on the operator, which is not hanging.
async function dialogScenario() {
  const recovery = await host.invoke("page.recovery");
  await report(recovery.restarted ? "dialog-reloaded" : "dialog-asking", recovery);
  if (!recovery.restarted) window.confirm("Supprimer ?");
}

// Where an output opens: the monitors as the host lists them, the projection
// chosen on the third monitor (first run only), and the projection opened.
async function screensScenario(choose) {
  // As lines of text: the report's keys would not keep their order.
  const list = await host.invoke("screens.list");
  const monitors = list.monitors.map((m) => [m.number, m.name, m.x, m.y, m.width, m.height, m.scale, m.primary, m.room].join(" "));
  const outputs = list.outputs.map((o) => [o.kind, o.screen || "-", o.fullscreen, o.remembered].join(" "));
  await report("screens-list", { monitors, outputs });
  if (choose) await report("screens-choose", { result: await host.invoke("screens.choose", { kind: "main", screen: "DUMMY2", fullscreen: true }) });
  const opened = await host.invoke("window.create", { label: "output-main", url: "peer.html", title: "peer", output: "main" });
  await report("screens-open", opened);
}

const scenarios = {
  checks: main,
  "come-back": comeBackScenario,
  stall: stallScenario,
  dialog: dialogScenario,
  "screens-choose": () => screensScenario(true),
  "screens-open": () => screensScenario(false),
};
host
  .invoke("probe.scenario")
  .then((name) => (scenarios[name] || main)())
  .catch((error) => report("crash", failure(error)));
