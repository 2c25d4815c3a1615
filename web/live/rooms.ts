// Hosted mode: which room this page is in, which key it acts with, the rooms
// this browser knows, and the room's HTTP calls. All of it is off on the
// desktop and on the local network.
import { isRecord } from "../shared/isRecord";
import { RoomKeyLabel } from "./keyLabel";

export type KeyRole = "control" | "remote" | "view";
export type DerivedKeyRole = Exclude<KeyRole, "control">;

export interface RoomKeys {
  control?: string;
  remote?: string;
  view?: string;
}

export interface SavedRoom {
  id: string;
  name: string;
  keys: RoomKeys;
  savedAt: number;
}

export interface Room {
  id: string;
  name: string;
  keys: RoomKeys;
}

export const RoomsStorageKey = "corvela.rooms";
export const TabKeyPrefix = "corvela.key.";

const KeyPrefixes: Record<string, KeyRole> = { c_: "control", r_: "remote", v_: "view" };

export const RoomMessages = {
  tooManyRooms: "Trop d'espaces créés depuis cette connexion : réessayez dans une heure.",
  createFailed: (status: number) => `Création impossible (${status}).`,
  renameFailed: (status: number) => `Renommage impossible (${status}).`,
  rotateFailed: (status: number) => `Changement des clés impossible (${status}).`,
} as const;

// Stored values are JSON; unreadable or unparseable counts as absent, failed writes are ignored.
function readJson(storage: () => Storage, key: string): unknown {
  try {
    const raw = storage().getItem(key);
    return raw === null ? undefined : JSON.parse(raw);
  } catch {
    return undefined;
  }
}

function writeJson(storage: () => Storage, key: string, value: unknown): void {
  try {
    storage().setItem(key, JSON.stringify(value));
  } catch {
    /* storage full or refused: the page keeps working without it */
  }
}

const local = () => window.localStorage;
const session = () => window.sessionStorage;

export function isCloudMode(): boolean {
  if (typeof document === "undefined") return false;
  const meta = document.querySelector('meta[name="corvela-mode"]');
  return meta?.getAttribute("content") === "cloud";
}

/** The room id of a path; only in cloud mode. */
export function roomIdFromPath(path: string = location.pathname): string | null {
  if (!isCloudMode()) return null;
  const match = /^\/r\/([a-z0-9]{12})(?:\/|$)/.exec(path);
  return match ? match[1] : null;
}

export function keyRole(key: string | null | undefined): KeyRole | null {
  if (typeof key !== "string") return null;
  return KeyPrefixes[key.slice(0, 2)] ?? null;
}

function asKeys(value: unknown): RoomKeys {
  const keys: RoomKeys = {};
  if (isRecord(value)) {
    for (const role of ["control", "remote", "view"] as const) {
      const k = value[role];
      if (typeof k === "string") keys[role] = k;
    }
  }
  return keys;
}

/** Saved rooms, newest first. Entries that do not have the record's shape are skipped. */
export function savedRooms(): SavedRoom[] {
  const list = readJson(local, RoomsStorageKey);
  if (!Array.isArray(list)) return [];
  const rooms: SavedRoom[] = [];
  for (const entry of list) {
    if (!isRecord(entry) || typeof entry.id !== "string") continue;
    rooms.push({
      id: entry.id,
      name: typeof entry.name === "string" ? entry.name : "",
      keys: asKeys(entry.keys),
      savedAt: typeof entry.savedAt === "number" ? entry.savedAt : 0,
    });
  }
  return rooms.sort((a, b) => b.savedAt - a.savedAt);
}

/** Stores a room; keys not given keep their stored values. */
export function saveRoom(id: string, name: string, keys: RoomKeys): void {
  const rooms = savedRooms();
  const stored = rooms.find((r) => r.id === id);
  const rest = rooms.filter((r) => r.id !== id);
  rest.push({ id, name, keys: { ...(stored?.keys ?? {}), ...asKeys(keys) }, savedAt: Date.now() });
  writeJson(local, RoomsStorageKey, rest);
}

export function forgetRoom(id: string): void {
  writeJson(local, RoomsStorageKey, savedRooms().filter((r) => r.id !== id));
}

export function savedKeys(id: string | null = roomIdFromPath()): RoomKeys {
  if (!id) return {};
  return savedRooms().find((r) => r.id === id)?.keys ?? {};
}

function fragmentKey(): string | null {
  const hash = location.hash.startsWith("#") ? location.hash.slice(1) : location.hash;
  return new URLSearchParams(hash).get("k");
}

/**
 * The key this page acts with: a key in the address (stored for the tab, and
 * saved when it is a control key), else the tab key, else the saved control key.
 */
export function currentKey(): string | null {
  const id = roomIdFromPath();
  if (!id) return null;
  const fromAddress = fragmentKey();
  const role = keyRole(fromAddress);
  if (fromAddress && role) {
    writeJson(session, TabKeyPrefix + id, fromAddress);
    if (role === "control") {
      const name = savedRooms().find((r) => r.id === id)?.name ?? "";
      saveRoom(id, name, { control: fromAddress });
    }
    return fromAddress;
  }
  const tabKey = readJson(session, TabKeyPrefix + id);
  if (typeof tabKey === "string" && tabKey !== "") return tabKey;
  return savedKeys(id).control ?? null;
}

const ArrayEncoder = new TextEncoder();

function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function hasSubtleCrypto(): boolean {
  return typeof globalThis.crypto !== "undefined" && typeof globalThis.crypto.subtle !== "undefined";
}

/** The remote or view key of a generation, derived from the control key. */
export async function deriveKey(controlKey: string, role: DerivedKeyRole, gen: number): Promise<string> {
  const subtle = globalThis.crypto.subtle;
  const key = await subtle.importKey("raw", ArrayEncoder.encode(controlKey), { name: "HMAC", hash: "SHA-256" }, false, ["sign"]);
  const mac = await subtle.sign("HMAC", key, ArrayEncoder.encode(`${RoomKeyLabel}:${role}:${gen}`));
  return `${role[0]}_${base64Url(new Uint8Array(mac)).slice(0, 32)}`;
}

/** A page of room `id` on this origin's path, the key (when there is one) in the fragment. */
export function roomPagePath(id: string, path: string, key?: string): string {
  return `/r/${id}${path}${key ? `#k=${key}` : ""}`;
}

/** The full address of a page of this room, with the key of that role when one is known. */
export function roomLink(role: KeyRole, path: string): string {
  const id = roomIdFromPath();
  if (!id) return location.origin + path;
  let key = savedKeys(id)[role];
  if (!key && role === "control") key = currentKey() ?? undefined;
  return location.origin + roomPagePath(id, path, key);
}

export interface RoomRequest {
  url: string;
  headers: Record<string, string>;
}

export function roomRequest(path: string): RoomRequest {
  const key = currentKey();
  return {
    url: `${location.origin}/api/r/${roomIdFromPath() ?? ""}${path}`,
    headers: key ? { authorization: `Bearer ${key}` } : {},
  };
}

async function readJsonBody(response: Response): Promise<Record<string, unknown>> {
  try {
    const body = await response.json();
    return isRecord(body) ? body : {};
  } catch {
    return {};
  }
}

/**
 * Refreshes the room's name and derived keys from the server. Resolves to the
 * name, or null when this page cannot or need not (not a control page, no Web
 * Crypto, a failed call).
 */
export async function refreshRoomKeys(): Promise<string | null> {
  const id = roomIdFromPath();
  const control = currentKey();
  if (!id || keyRole(control) !== "control" || !control || !hasSubtleCrypto()) return null;
  const request = roomRequest("/info");
  let response: Response;
  try {
    response = await fetch(request.url, { headers: request.headers });
  } catch {
    return null;
  }
  if (!response.ok) return null;
  const info = await readJsonBody(response);
  const gen = typeof info.gen === "number" && Number.isInteger(info.gen) ? info.gen : 0;
  const name = typeof info.name === "string" ? info.name : "";
  saveRoom(id, name, {
    control,
    remote: await deriveKey(control, "remote", gen),
    view: await deriveKey(control, "view", gen),
  });
  return name;
}

/** Creates a room on this origin's server and saves it; fails with a message for the cloud home. */
export async function createRoom(name: string): Promise<Room> {
  const response = await fetch(`${location.origin}/api/rooms`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ name }),
  });
  if (response.status === 429) throw new Error(RoomMessages.tooManyRooms);
  if (!response.ok) throw new Error(RoomMessages.createFailed(response.status));
  const body = await readJsonBody(response);
  const room: Room = {
    id: typeof body.id === "string" ? body.id : "",
    name: typeof body.name === "string" ? body.name : name,
    keys: asKeys(body.keys),
  };
  if (!room.id) throw new Error(RoomMessages.createFailed(response.status));
  saveRoom(room.id, room.name, room.keys);
  return room;
}

async function postRoom(path: string, body: unknown, failure: (status: number) => string): Promise<Record<string, unknown>> {
  const request = roomRequest(path);
  const response = await fetch(request.url, {
    method: "POST",
    headers: { ...request.headers, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new Error(failure(response.status));
  return readJsonBody(response);
}

/** Renames this room on the server; resolves to the saved name. */
export async function renameRoom(name: string): Promise<string> {
  const answer = await postRoom("/rename", { name }, RoomMessages.renameFailed);
  const saved = typeof answer.name === "string" ? answer.name : name;
  const id = roomIdFromPath();
  if (id) saveRoom(id, saved, {});
  return saved;
}

/** Moves the room to new remote and view keys; the control key stays. */
export async function rotateRoomKeys(): Promise<RoomKeys> {
  const answer = await postRoom("/rotate", {}, RoomMessages.rotateFailed);
  const keys = asKeys(answer.keys);
  delete keys.control;
  const id = roomIdFromPath();
  if (id) saveRoom(id, savedRooms().find((r) => r.id === id)?.name ?? "", keys);
  return keys;
}
