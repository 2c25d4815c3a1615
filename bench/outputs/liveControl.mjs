// What the output measures share: a stand-in control page on the server's
// origin that says hello as the control room and publishes live states.
export async function openControlSocket(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/api/info`);
  await page.evaluate(
    (url) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(url);
        window.controlSocket = socket;
        socket.onopen = () => {
          socket.send(JSON.stringify({ type: "hello", role: "control" }));
          resolve();
        };
        socket.onerror = () => reject(new Error("control socket failed"));
      }),
    `${base.replace(/^http/, "ws")}/ws`,
  );
  return page;
}

/** Sends a state and returns the wall-clock time (ms) just before sending. */
export function publish(control, state) {
  return control.evaluate((text) => {
    const at = performance.timeOrigin + performance.now();
    window.controlSocket.send(text);
    return at;
  }, JSON.stringify({ type: "state", state }));
}

export function liveState(over = {}) {
  const now = Date.now();
  return {
    program: null,
    next: null,
    programAt: now,
    blackout: false,
    logo: false,
    dualLook: true,
    transition: "fade",
    background: { type: "preset", id: "aurora" },
    item: { id: "i", title: "Culte", slides: [] },
    index: 0,
    stage: { message: "", timer: { running: false, startedAt: null, elapsedMs: 0 } },
    brand: { name: "Corvela", tagline: "Bienvenue" },
    updatedAt: now,
    ...over,
  };
}

export const song = (id, lines) => ({ id, kind: "song", section: "verse", label: "Couplet 1", text: { lines } });
