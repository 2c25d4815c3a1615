// Which page an address shows. Decided once per load; every move between
// pages is a full document load.
import { currentKey, isCloudMode, keyRole, roomIdFromPath } from "../live/rooms";
import { isPhoneShell } from "../live/shells";
import { outputKindAt, type OutputKind } from "./outputKinds";

export type PageRoute =
  | { page: "control" }
  | { page: "output"; kind: OutputKind }
  | { page: "remote" }
  | { page: "cloud-home"; denied: boolean };

export interface RouteContext {
  cloud: boolean;
  roomId: string | null;
  phoneShell: boolean;
  /** Read lazily: taking the key may store it (see currentKey). */
  key: () => string | null;
}

/** The path without trailing slashes and without the room prefix; "/" when nothing is left. */
export function pagePath(path: string, roomId: string | null): string {
  let p = path.replace(/\/+$/, "");
  if (roomId && p.startsWith(`/r/${roomId}`)) p = p.slice(3 + roomId.length);
  return p === "" ? "/" : p;
}

export function routeFor(path: string, context: RouteContext): PageRoute {
  if (context.cloud && !context.roomId) return { page: "cloud-home", denied: false };
  const page = pagePath(path, context.roomId);
  if (page === "/remote") return { page: "remote" };
  const kind = outputKindAt(page);
  if (kind) return { page: "output", kind };
  if (context.phoneShell) return { page: "remote" };
  if (context.cloud && keyRole(context.key()) !== "control") return { page: "cloud-home", denied: true };
  return { page: "control" };
}

/** The route of this document's address. */
export function currentRoute(): PageRoute {
  return routeFor(location.pathname, {
    cloud: isCloudMode(),
    roomId: roomIdFromPath(),
    phoneShell: isPhoneShell(),
    key: currentKey,
  });
}
