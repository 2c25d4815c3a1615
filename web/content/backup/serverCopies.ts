// The local server's daily copies of the library: the control room sends one
// when it starts and again when the day changes, and the restore list offers
// those the server kept. The server names them by its own date.
import { isRecord } from "../../shared/isRecord";
import { localDay } from "./backupFile";

export interface ServerBackup {
  name: string;
  /** YYYY-MM-DD, the server's day. */
  date: string;
  size: number;
}

export const ServerCopyMessages = {
  unreachable: "Serveur local injoignable : ses copies automatiques ne sont pas lisibles.",
  refused: (status: number) => `Le serveur a refusé la demande (${status}).`,
} as const;

/** The fetch the copies use; tests hand in their own. */
export type Fetch = (url: string, init?: RequestInit) => Promise<Response>;

const BackupsPath = "/api/backups";

async function answered(fetchFn: Fetch, url: string, init?: RequestInit): Promise<Response> {
  let response: Response;
  try {
    response = await fetchFn(url, init);
  } catch {
    throw new Error(ServerCopyMessages.unreachable);
  }
  if (!response.ok) throw new Error(ServerCopyMessages.refused(response.status));
  return response;
}

const isServerBackup = (value: unknown): value is ServerBackup =>
  isRecord(value) && typeof value.name === "string" && typeof value.date === "string" && typeof value.size === "number";

/** The copies the server keeps, newest first. */
export async function listServerBackups(base: string, fetchFn: Fetch = fetch): Promise<ServerBackup[]> {
  const body: unknown = await (await answered(fetchFn, `${base}${BackupsPath}`, { cache: "no-store" })).json();
  const list = isRecord(body) && Array.isArray(body.backups) ? body.backups.filter(isServerBackup) : [];
  return list.sort((a, b) => b.date.localeCompare(a.date));
}

export async function fetchServerBackup(base: string, name: string, fetchFn: Fetch = fetch): Promise<Uint8Array> {
  const response = await answered(fetchFn, `${base}${BackupsPath}/${encodeURIComponent(name)}`, { cache: "no-store" });
  return new Uint8Array(await response.arrayBuffer());
}

export async function sendServerBackup(base: string, file: Uint8Array, fetchFn: Fetch = fetch): Promise<void> {
  await answered(fetchFn, `${base}${BackupsPath}`, { method: "POST", headers: { "content-type": "application/zip" }, body: new Blob([file as BlobPart]) });
}

export interface DailyCopyDeps {
  /** Null when there is nothing worth a copy yet: the next look asks again. */
  makeBackup: () => Promise<Uint8Array | null>;
  send: (file: Uint8Array) => Promise<void>;
  now: () => Date;
  /** How often the day is looked at; a failed copy is tried again then. */
  checkEveryMs: number;
  setInterval: (run: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

/** Sends a copy now and then once for each new day; returns the stop. */
export function startDailyCopies(deps: DailyCopyDeps): () => void {
  let sentFor: string | null = null;
  let sending = false;
  const check = async () => {
    const today = localDay(deps.now());
    if (sending || sentFor === today) return;
    sending = true;
    try {
      const file = await deps.makeBackup();
      if (!file) return;
      await deps.send(file);
      sentFor = today;
    } catch (failure) {
      // Nothing to tell the operator during a service: the next look tries again.
      console.warn("Copie automatique de la bibliothèque non envoyée :", failure);
    } finally {
      sending = false;
    }
  };
  void check();
  const handle = deps.setInterval(() => void check(), deps.checkEveryMs);
  return () => deps.clearInterval(handle);
}
