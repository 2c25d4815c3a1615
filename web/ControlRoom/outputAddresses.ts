// Where other screens reach this show: the address of each output page and of
// the phone remote, and the network addresses of this computer's server.
import { useEffect, useState } from "react";
import { OutputKindInfo, type OutputKind } from "../app/outputKinds";
import { isCloudMode, roomLink } from "../live/rooms";
import { HostServerBase, serverBase } from "../live/serverBase";
import { isHostWindow } from "../live/shells";
import { stageLayoutPath, type StageLayoutId } from "../render/stageLayouts";
import { isRecord } from "../shared/isRecord";

/** An output page, or the phone remote. */
export type LinkTarget = OutputKind | "remote";

/** The address of an output page (or of the remote); in a hosted room, the room's link with its key, whatever the base. */
export function outputUrl(target: LinkTarget, base: string = serverBase()): string {
  const path = target === "remote" ? "/remote" : OutputKindInfo[target].path;
  if (isCloudMode()) return roomLink(target === "remote" ? "remote" : "view", path);
  return base + path;
}

/** The stage display's address in one layout, built as outputUrl builds the others: the query before a hosted room's key. */
export function stageLayoutUrl(layout: StageLayoutId, base: string = serverBase()): string {
  const path = stageLayoutPath(layout, OutputKindInfo.stage.path);
  if (isCloudMode()) return roomLink("view", path);
  return base + path;
}

/**
 * The base that streaming software on this computer uses: the desktop's local
 * server from the desktop window, else the address this page was opened from
 * (another port, the development server), as the phones' links do.
 */
export function thisComputerBase(): string {
  return isHostWindow() || !/^https?:$/.test(location.protocol) ? HostServerBase : location.origin;
}

function explicitPort(address: string): string {
  return new URL(address).port;
}

/**
 * The addresses under which other devices reach the pages, "http://address:port"
 * (https:// when the server the page talks to speaks it); empty when the server
 * knows none (no network), null when it could not be asked (no server, a bad answer).
 */
export async function lanAddresses(): Promise<string[] | null> {
  if (isCloudMode()) return [location.origin];
  try {
    const base = serverBase();
    const response = await fetch(`${base}/api/info`);
    if (!response.ok) return null;
    const info: unknown = await response.json();
    if (!isRecord(info)) return null;
    if (!Array.isArray(info.addresses)) return [];
    // A page opened from an address with a port (a browser on another port, a proxy)
    // is reached there by the phones too; the desktop's pages have no such port.
    const pagePort = isHostWindow() ? "" : location.port;
    const port = pagePort || explicitPort(base) || (typeof info.port === "number" && Number.isInteger(info.port) ? String(info.port) : "");
    if (!port) return [];
    // A server that speaks TLS answers plain http with a redirect only.
    const scheme = new URL(base).protocol;
    return info.addresses.filter((address): address is string => typeof address === "string" && address !== "").map((address) => `${scheme}//${address}:${port}`);
  } catch {
    return null;
  }
}

/** The network addresses, asked once when the dialog opens; undefined while the answer is on its way. */
export function useLanAddresses(): string[] | null | undefined {
  const [addresses, setAddresses] = useState<string[] | null>();
  useEffect(() => {
    let current = true;
    void lanAddresses().then((found) => {
      if (current) setAddresses(found);
    });
    return () => {
      current = false;
    };
  }, []);
  return addresses;
}

/** With Dual-Look on, these outputs stay clear while the logo or the countdown is on air: said where their addresses and previews are. */
export const DualLookClearKinds: readonly OutputKind[] = ["stream", "chroma"];
export const DualLookHint = "Dual-Look : le logo et le compte à rebours restent sur la projection";
