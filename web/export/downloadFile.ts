// Hands a file made in the page to the operator. In the desktop host it is
// saved through the host's bridge into the Documents folder, and a notice says
// where, with a button that opens that folder; in a browser it is the
// browser's own download.
import { hostBridge, type HostBridge } from "../live/shells";
import { isRecord } from "../shared/isRecord";

const RevokeDelayMs = 2000;
// Read a slice at a time: a multiple of 3 bytes, so that the slices' base64
// joins without padding inside.
const Base64ChunkBytes = 3 * 256 * 1024;

/** Dispatched on the window by the host when a download its engine started by itself has ended. */
export const HostDownloadEvent = "corvela-host-download";

export const SavedFileTexts = {
  saved: (shown: string) => `Enregistré dans ${shown}`,
  openFolder: "Ouvrir le dossier",
  saveFailed: (name: string, reason: string) => `Impossible d'enregistrer ${name} : ${reason}`,
  makeFailed: (name: string, reason: string) => `Impossible de créer ${name} : ${reason}`,
  openFailed: (folder: string, reason: string) => `Impossible d'ouvrir le dossier ${folder} : ${reason}`,
  unexpectedAnswer: "réponse inattendue de l'application",
} as const;

/** Shows a notice to the operator, with a button when an action is given. */
export type Notify = (text: string, tone: "ok" | "warn", action?: { label: string; run: () => void }) => void;

/** Hands a file made in the page to the operator. */
export type SaveFile = (blob: Blob, fileName: string) => Promise<void>;


function browserDownload(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // Some browsers read the address after click() returns.
  setTimeout(() => URL.revokeObjectURL(url), RevokeDelayMs);
}

function sliceBase64(slice: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("lecture du fichier impossible"));
    reader.readAsDataURL(slice);
  });
}

async function fileBase64(blob: Blob): Promise<string> {
  const parts: string[] = [];
  for (let at = 0; at < blob.size; at += Base64ChunkBytes) parts.push(await sliceBase64(blob.slice(at, at + Base64ChunkBytes)));
  return parts.join("");
}

const reasonOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

function folderOf(shown: string): string {
  const slash = shown.lastIndexOf("/");
  return slash > 0 ? shown.slice(0, slash) : shown;
}

function announceSaved(host: HostBridge, shown: string, notify: Notify): void {
  notify(SavedFileTexts.saved(shown), "ok", {
    label: SavedFileTexts.openFolder,
    run: () => {
      host.invoke("file.showFolder").catch((failure: unknown) => notify(SavedFileTexts.openFailed(folderOf(shown), reasonOf(failure)), "warn"));
    },
  });
}

/** Saves (in the host) or downloads (in a browser) the file; a failure in the host becomes a notice, never a rejection. */
export async function downloadFile(blob: Blob, fileName: string, notify: Notify): Promise<void> {
  const host = hostBridge();
  if (!host) {
    browserDownload(blob, fileName);
    return;
  }
  try {
    const saved = await host.invoke("file.save", { name: fileName, data: await fileBase64(blob) });
    if (!isRecord(saved) || typeof saved.shown !== "string") throw new Error(SavedFileTexts.unexpectedAnswer);
    announceSaved(host, saved.shown, notify);
  } catch (failure) {
    notify(SavedFileTexts.saveFailed(fileName, reasonOf(failure)), "warn");
  }
}

/** In the host, turns the engine's own downloads (a link with `download`) into the same notices; returns the unsubscribe. */
export function watchHostDownloads(notify: Notify): () => void {
  const host = hostBridge();
  if (!host) return () => {};
  const listener = (event: Event) => {
    const detail: unknown = (event as CustomEvent<unknown>).detail;
    if (!isRecord(detail) || typeof detail.name !== "string") return;
    if (detail.ok === true && typeof detail.shown === "string") announceSaved(host, detail.shown, notify);
    else if (detail.ok === false) notify(SavedFileTexts.saveFailed(detail.name, typeof detail.error === "string" ? detail.error : SavedFileTexts.unexpectedAnswer), "warn");
  };
  window.addEventListener(HostDownloadEvent, listener);
  return () => window.removeEventListener(HostDownloadEvent, listener);
}

/** Makes the file, then saves it; a file that could not be made is said in a warning, in the host and in a browser. */
export async function saveMadeFile(make: () => Promise<Blob>, fileName: string, save: SaveFile, notify: Notify): Promise<void> {
  let blob: Blob;
  try {
    blob = await make();
  } catch (failure) {
    notify(SavedFileTexts.makeFailed(fileName, reasonOf(failure)), "warn");
    return;
  }
  await save(blob, fileName);
}
