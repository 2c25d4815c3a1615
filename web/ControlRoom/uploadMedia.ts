// Sends chosen files to the server that shares media with every screen, one
// after the other, and records each one it accepted. The file goes out as the
// request body itself, so a long video loop streams from disk and is never
// read into the page's memory.
import { newId, type MediaAsset } from "../content/model";
import { isCloudMode, roomRequest } from "../live/rooms";
import { serverBase } from "../live/serverBase";
import type { ToastTone } from "./store/notices";

export const UploadNotices = {
  tooLarge: (name: string) => `${name} : trop lourd (en cloud : 95 Mo par fichier, 500 Mo par espace)`,
  unsupported: (name: string) => `${name} : format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MOV)`,
  refused: (name: string, status: number) => `${name} : envoi impossible (${status})`,
  unreachable: "Serveur local injoignable : les médias sont partagés par le serveur Corvela.",
} as const;

export interface UploadTarget {
  url: string;
  headers: Record<string, string>;
}

export interface UploadAnswer {
  status: number;
  body: string;
}

/** Sends one body; rejects when the server cannot be reached. */
export type UploadTransport = (target: UploadTarget, body: Blob, onProgress: (sent: number) => void) => Promise<UploadAnswer>;

/** The room's media address in cloud mode, otherwise the page's server. */
export function uploadTarget(): UploadTarget {
  if (isCloudMode()) return roomRequest("/media");
  return { url: `${serverBase()}/api/media`, headers: {} };
}

/** XMLHttpRequest rather than fetch: it reports the bytes sent as they go. */
export const xhrTransport: UploadTransport = (target, body, onProgress) =>
  new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open("POST", target.url);
    // Set even when empty: the browser would otherwise leave the header out.
    request.setRequestHeader("content-type", body.type);
    for (const [name, value] of Object.entries(target.headers)) request.setRequestHeader(name, value);
    request.upload.onprogress = (event) => onProgress(event.loaded);
    request.onload = () => resolve({ status: request.status, body: request.responseText });
    request.onerror = () => reject(new Error("upload failed"));
    request.onabort = request.onerror;
    request.ontimeout = request.onerror;
    request.send(body);
  });

export interface UploadDeps {
  transport: UploadTransport;
  target: () => UploadTarget;
  addMedia: (asset: MediaAsset) => Promise<void>;
  notify: (text: string, tone: ToastTone) => void;
  now: () => number;
  newId?: () => string;
  /** Bytes sent of the file at `index` of the batch. */
  onProgress?: (index: number, sent: number) => void;
}

function refusalText(name: string, status: number): string {
  if (status === 413) return UploadNotices.tooLarge(name);
  if (status === 415) return UploadNotices.unsupported(name);
  return UploadNotices.refused(name, status);
}

function storedUrl(body: string): string {
  const answer: unknown = JSON.parse(body);
  const url = typeof answer === "object" && answer !== null ? (answer as { url?: unknown }).url : undefined;
  if (typeof url !== "string") throw new Error("answer without url");
  return url;
}

/**
 * Uploads the files in order. A refusal is reported and the batch goes on; a
 * transport, answer or store failure is reported and ends it, keeping what was
 * recorded before. Resolves to the number of files recorded.
 */
export async function uploadMedia(files: readonly File[], deps: UploadDeps): Promise<number> {
  const makeId = deps.newId ?? newId;
  let recorded = 0;
  try {
    for (const [index, file] of files.entries()) {
      const answer = await deps.transport(deps.target(), file, (sent) => deps.onProgress?.(index, sent));
      if (answer.status < 200 || answer.status > 299) {
        deps.notify(refusalText(file.name, answer.status), "warn");
        continue;
      }
      await deps.addMedia({
        id: makeId(),
        name: file.name,
        url: storedUrl(answer.body),
        type: file.type.startsWith("video") ? "video" : "image",
        createdAt: deps.now(),
      });
      recorded += 1;
    }
  } catch {
    deps.notify(UploadNotices.unreachable, "warn");
  }
  return recorded;
}
