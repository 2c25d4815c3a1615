// Recognising the two native shells that load these pages.

declare global {
  interface Window {
    /** Defined by the desktop host at document start in its own windows. */
    corvelaHost?: unknown;
    /** Defined by the phone application shell at document start. */
    corvelaPhone?: unknown;
  }
}

/** The user-agent token the phone shell appends, for shells that cannot inject a script. */
export const PhoneShellUserAgentToken = "CorvelaPhone/";

export function isHostWindow(): boolean {
  return typeof window !== "undefined" && window.corvelaHost !== undefined;
}

export interface HostBridge {
  invoke(method: string, params?: object): Promise<unknown>;
}

/** The desktop host's bridge, or null in a plain browser. */
export function hostBridge(): HostBridge | null {
  if (!isHostWindow()) return null;
  const host = window.corvelaHost as Partial<HostBridge> | undefined;
  return typeof host?.invoke === "function" ? (host as HostBridge) : null;
}

export function isPhoneShell(): boolean {
  if (typeof window === "undefined") return false;
  if (window.corvelaPhone !== undefined) return true;
  return typeof navigator !== "undefined" && navigator.userAgent.includes(PhoneShellUserAgentToken);
}
