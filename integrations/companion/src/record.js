// What the module shows of the server's flat record (GET /api/live, the "feed" role on
// /ws): its variables and the state its feedbacks read. Nothing here knows the slides.

export const VariableDefinitions = [
  { variableId: "title", name: "Titre de l'élément à l'écran" },
  { variableId: "kind", name: "Genre de la diapositive (song, scripture, announcement, countdown)" },
  { variableId: "index", name: "Numéro de la diapositive (à partir de 1)" },
  { variableId: "count", name: "Nombre de diapositives de l'élément" },
  { variableId: "section", name: "Partie (verse, chorus…)" },
  { variableId: "label", name: "Nom de la diapositive" },
  { variableId: "text", name: "Texte à l'écran" },
  { variableId: "next_text", name: "Texte de la diapositive suivante" },
  { variableId: "message", name: "Message de scène" },
  { variableId: "stopwatch", name: "Chronomètre (m:ss)" },
  { variableId: "stopwatch_seconds", name: "Chronomètre en secondes" },
  { variableId: "clock", name: "Heure du serveur (HH:MM:SS)" },
];

export const VariableIds = VariableDefinitions.map((definition) => definition.variableId);

/** Every variable empty: what the module shows while the server is away. */
export function clearedVariables() {
  return Object.fromEntries(VariableIds.map((id) => [id, ""]));
}

/** Whole seconds on the stopwatch at `now` (server ms). */
export function stopwatchSeconds(record, now) {
  if (!record) return 0;
  const base = Number(record.stopwatchSeconds) || 0;
  if (!record.stopwatchRunning) return base;
  // The record counts to its own `at`: only the time since then is added here.
  return base + Math.max(0, Math.floor((now - record.at) / 1000));
}

export function formatStopwatch(seconds) {
  const minutes = Math.floor(seconds / 60);
  const rest = String(seconds % 60).padStart(2, "0");
  if (minutes < 60) return `${minutes}:${rest}`;
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, "0")}:${rest}`;
}

export function formatClock(ms) {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

/** The variables of a record at `now`, the server's time. */
export function variablesOf(record, now) {
  const seconds = stopwatchSeconds(record, now);
  return {
    title: record.title ?? "",
    kind: record.kind ?? "",
    index: record.index ?? 0,
    count: record.count ?? 0,
    section: record.section ?? "",
    label: record.label ?? "",
    text: record.text ?? "",
    next_text: record.nextText ?? "",
    message: record.message ?? "",
    stopwatch: formatStopwatch(seconds),
    stopwatch_seconds: seconds,
    clock: formatClock(now),
  };
}
