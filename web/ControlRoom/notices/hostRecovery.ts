// In the desktop host, a control room whose page died or stopped answering is
// reloaded by the host. The new page asks once at start (`page.recovery`, which
// the host answers once per reload) and tells the operator once it is ready.
// The show itself went on: the server kept the last state for the outputs.

/** The host's answer, as it sends it. */
interface RecoveryAnswer {
  restarted: boolean;
  reason: string | null;
}

export const RecoveryTexts = {
  hung: "La régie ne répondait plus et a été relancée automatiquement.",
  stopped: "La régie s'est arrêtée et a été relancée automatiquement.",
} as const;

function isRecoveryAnswer(value: unknown): value is RecoveryAnswer {
  if (typeof value !== "object" || value === null) return false;
  const answer = value as Record<string, unknown>;
  return typeof answer.restarted === "boolean" && (answer.reason === null || typeof answer.reason === "string");
}

/**
 * The notice to show after a reload by the host, or null: outside the host, after an ordinary
 * load, or when the host does not answer (an older host without the method).
 */
export async function hostRecoveryNotice(host: unknown): Promise<string | null> {
  const invoke = (host as { invoke?: unknown } | undefined)?.invoke;
  if (typeof invoke !== "function") return null;
  try {
    const answer: unknown = await invoke.call(host, "page.recovery");
    if (!isRecoveryAnswer(answer) || !answer.restarted) return null;
    return answer.reason === "hung" ? RecoveryTexts.hung : RecoveryTexts.stopped;
  } catch {
    return null;
  }
}

/** Asks now, and shows the notice once `ready` has settled, so that the control room is there to show it. */
export async function announceHostRecovery(
  host: unknown,
  ready: Promise<unknown>,
  notify: (text: string, tone: "warn") => void,
): Promise<void> {
  const notice = hostRecoveryNotice(host);
  await ready.catch(() => undefined);
  const text = await notice;
  if (text !== null) notify(text, "warn");
}
