// Where the module talks to: a server on the local network (host and port), or a hosted
// room from its link, whose key rides in its fragment ("#k=…").

/** @typedef {{ api: string, ws: string, key: string, room: string }} Target */

/**
 * @param {{ host?: string, port?: number | string, link?: string }} config
 * @returns {Target | { error: string }}
 */
export function targetOf(config) {
  const link = (config.link ?? "").trim();
  if (link !== "") {
    let url;
    try {
      url = new URL(link);
    } catch {
      return { error: "Lien d'espace invalide." };
    }
    const room = /^\/r\/([a-z0-9]{12})(?:\/|$)/.exec(url.pathname)?.[1];
    const key = new URLSearchParams(url.hash.replace(/^#/, "")).get("k") ?? "";
    if (!room || key === "") return { error: "Le lien doit être celui d'un espace, avec sa clé (…/r/ID…#k=…)." };
    const wsScheme = url.protocol === "https:" ? "wss:" : "ws:";
    return { api: `${url.origin}/api/r/${room}`, ws: `${wsScheme}//${url.host}/ws?room=${room}`, key, room };
  }
  const host = (config.host ?? "").trim();
  const port = Number(config.port);
  if (host === "" || !Number.isInteger(port) || port < 1 || port > 65535) return { error: "Adresse ou port invalide." };
  const authority = host.includes(":") && !host.startsWith("[") ? `[${host}]:${port}` : `${host}:${port}`;
  return { api: `http://${authority}/api`, ws: `ws://${authority}/ws`, key: "", room: "" };
}
