import { serverBase } from "../live/serverBase";

/** Uploaded media ("/media/…") live on the page's server; any other address is used as stored. */
export function resolveMediaUrl(stored: string, base: string = serverBase()): string {
  return stored.startsWith("/media/") ? base + stored : stored;
}
