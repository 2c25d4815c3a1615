// The commands, through the open HTTP API: one POST each, as a control surface sends them.

/**
 * @param {import("./target.js").Target} target
 * @param {string} path under the API root, e.g. "/slide/next"
 * @param {object} [body]
 */
export async function post(target, path, body) {
  const headers = { "Content-Type": "application/json" };
  if (target.key) headers.Authorization = `Bearer ${target.key}`;
  const response = await fetch(target.api + path, {
    method: "POST",
    headers,
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(3000),
  });
  if (!response.ok) {
    let message = `HTTP ${response.status}`;
    try {
      message = (await response.json()).error ?? message;
    } catch {}
    throw new Error(message);
  }
  return response.json();
}

/** on / off / toggle as the switch routes take it: toggle sends no field. */
export function switchBody(mode) {
  if (mode === "on") return { on: true };
  if (mode === "off") return { on: false };
  return {};
}
