// The address of the server a page talks to. Reading it never writes; only
// storeServerBase does, called by the entry script for a `?server=` address
// and by the phone remote's address form.
import { isHostWindow, isPhoneShell } from "./shells";

export const ServerStorageKey = "corvela.server";
/** The desktop host starts its local server on this address. */
export const HostServerBase = "http://127.0.0.1:8080";
const ServerParamPattern = /^https?:\/\/[A-Za-z0-9_.-]+(?::[0-9]+)?$/;

/** The address given by this page's `?server=` parameter, or null when there is none or it does not match. */
function queryServerBase(): string | null {
  const fromQuery = new URLSearchParams(location.search).get("server");
  return fromQuery !== null && ServerParamPattern.test(fromQuery) ? fromQuery : null;
}

/** The server this page talks to; may be empty in the phone shell before an address is stored. */
export function serverBase(): string {
  const fromQuery = queryServerBase();
  if (fromQuery !== null) return fromQuery;
  if (isHostWindow()) return HostServerBase;
  if (isPhoneShell()) {
    try {
      return localStorage.getItem(ServerStorageKey) ?? "";
    } catch {
      return "";
    }
  }
  return location.origin;
}

export function storeServerBase(address: string): void {
  try {
    localStorage.setItem(ServerStorageKey, address.replace(/\/+$/, ""));
  } catch {
    /* ignored */
  }
}

/** Stores this page's `?server=` address, so that a later load without it (as the phone shell makes) still finds it. */
export function keepQueryServerBase(): void {
  const fromQuery = queryServerBase();
  if (fromQuery !== null) storeServerBase(fromQuery);
}
