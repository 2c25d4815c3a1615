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

export function isPhoneShell(): boolean {
  if (typeof window === "undefined") return false;
  if (window.corvelaPhone !== undefined) return true;
  return typeof navigator !== "undefined" && navigator.userAgent.includes(PhoneShellUserAgentToken);
}
