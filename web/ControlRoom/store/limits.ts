// The server's limits as the control room meets them: text cut to the live
// record's lengths, a state's size counted as the server counts it, and what
// the operator is told when a slide is too big.
import type { Item } from "../../content/model";
import { StateLimitBytes, type RefusedMessage } from "../../live/protocol";
import type { LiveState } from "../../live/state";

/** The first `limit` UTF-16 code units, without a half surrogate pair at the cut. */
export function cutText(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const cut = text.slice(0, limit);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

/** Bytes of a state's (or a slide's) JSON text, as the server counts them against its limit. */
export function stateBytes(state: LiveState | Item["slides"][number]): number {
  const text = JSON.stringify(state);
  // Three bytes per code unit at most: a small state needs no encoding to be known small.
  return text.length * 3 <= StateLimitBytes ? text.length : new TextEncoder().encode(text).length;
}

export function kilobytes(bytes: number): number {
  return Math.ceil(bytes / 1024);
}

export function tooLargeBeforeSending(size: number): string {
  return `Diapositive non envoyée : trop volumineuse pour le serveur (${kilobytes(size)} Ko, limite ${kilobytes(StateLimitBytes)} Ko). Les écrans gardent la précédente.`;
}

export function refusedByServer(message: Pick<RefusedMessage, "size" | "limit">): string {
  const known = (value: unknown) => typeof value === "number" && Number.isFinite(value);
  const size = known(message.size) ? `${kilobytes(message.size)} Ko, ` : "";
  const limit = kilobytes(known(message.limit) ? message.limit : StateLimitBytes);
  return `Diapositive refusée par le serveur : trop volumineuse (${size}limite ${limit} Ko). Les écrans gardent la précédente.`;
}
