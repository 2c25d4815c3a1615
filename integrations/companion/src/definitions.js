// The module's actions, feedbacks and presets. An action is one open-API call; a feedback
// reads the last record only, so it follows whatever changed the show.
import { combineRgb } from "@companion-module/base";
import { switchBody } from "./api.js";

const SwitchModes = [
  { id: "toggle", label: "Basculer" },
  { id: "on", label: "Activer" },
  { id: "off", label: "Désactiver" },
];
const switchOption = { type: "dropdown", id: "mode", label: "Mode", default: "toggle", choices: SwitchModes };
const numberOption = (label) => ({ type: "number", id: "n", label, default: 1, min: 1, max: 100000 });

/** Each action as the call it makes: [path, body]. */
export const ActionCalls = {
  next: { name: "Diapositive suivante", call: () => ["/slide/next"] },
  prev: { name: "Diapositive précédente", call: () => ["/slide/prev"] },
  goto_slide: { name: "Aller à la diapositive n", options: [numberOption("Diapositive (à partir de 1)")], call: (o) => [`/slide/goto/${Math.trunc(o.n)}`] },
  goto_item: { name: "Aller à l'élément n du programme", options: [numberOption("Élément (à partir de 1)")], call: (o) => [`/item/goto/${Math.trunc(o.n)}`] },
  clear: { name: "Effacer l'écran", call: () => ["/clear"] },
  blackout: { name: "Noir (blackout)", options: [switchOption], call: (o) => ["/blackout", switchBody(o.mode)] },
  logo: { name: "Logo", options: [switchOption], call: (o) => ["/logo", switchBody(o.mode)] },
  dual_look: { name: "Dual-Look", options: [switchOption], call: (o) => ["/dual-look", switchBody(o.mode)] },
  bible: {
    name: "Passage biblique à l'écran",
    options: [
      { type: "textinput", id: "reference", label: "Référence", default: "Jean 3:16", useVariables: true },
      { type: "textinput", id: "version", label: "Version (vide : celle de la régie)", default: "" },
    ],
    call: (o) => ["/bible/show", o.version ? { reference: o.reference, version: o.version } : { reference: o.reference }],
  },
  stage_message: {
    name: "Message de scène",
    options: [{ type: "textinput", id: "message", label: "Message", default: "", useVariables: true }],
    call: (o) => ["/stage/message", { message: o.message }],
  },
  stage_message_clear: { name: "Effacer le message de scène", call: () => ["/stage/message", { message: "" }] },
  stopwatch: {
    name: "Chronomètre",
    options: [
      {
        type: "dropdown",
        id: "action",
        label: "Action",
        default: "start",
        choices: [
          { id: "start", label: "Démarrer" },
          { id: "stop", label: "Pause" },
          { id: "reset", label: "Remettre à zéro" },
        ],
      },
    ],
    call: (o) => [`/timer/${o.action === "stop" || o.action === "reset" ? o.action : "start"}`],
  },
};

/** Each boolean feedback as a test of the last record (null while the server is away). */
export const FeedbackTests = {
  blackout_on: { name: "Noir actif", test: (r) => r?.blackout === true },
  logo_on: { name: "Logo affiché", test: (r) => r?.logo === true },
  slide_live: { name: "Diapositive n à l'écran", options: [numberOption("Diapositive (à partir de 1)")], test: (r, o) => r !== null && r.index > 0 && r.index === Math.trunc(o.n) },
  stopwatch_running: { name: "Chronomètre en marche", test: (r) => r?.stopwatchRunning === true },
  control_connected: { name: "Régie connectée", test: (r) => r?.controlConnected === true },
};

/**
 * @param {(path: string, body?: object) => Promise<unknown>} send
 */
export function actionDefinitions(send) {
  return Object.fromEntries(
    Object.entries(ActionCalls).map(([id, entry]) => [
      id,
      {
        name: entry.name,
        options: entry.options ?? [],
        callback: async (event, context) => {
          // A message or a reference may name Companion variables: filled in as pressed.
          const options = { ...event.options };
          for (const field of ["reference", "message"])
            if (typeof options[field] === "string") options[field] = await context.parseVariablesInString(options[field]);
          const [path, body] = entry.call(options);
          await send(path, body);
        },
      },
    ]),
  );
}

const White = combineRgb(255, 255, 255);
const Black = combineRgb(0, 0, 0);
const Red = combineRgb(200, 0, 0);
const Green = combineRgb(0, 150, 60);
const Amber = combineRgb(220, 140, 0);

/** @param {() => object | null} current */
export function feedbackDefinitions(current) {
  const styles = { blackout_on: Red, logo_on: Amber, slide_live: Green, stopwatch_running: Green, control_connected: Green };
  return Object.fromEntries(
    Object.entries(FeedbackTests).map(([id, entry]) => [
      id,
      {
        type: "boolean",
        name: entry.name,
        defaultStyle: { bgcolor: styles[id], color: White },
        options: entry.options ?? [],
        callback: (feedback) => entry.test(current(), feedback.options),
      },
    ]),
  );
}

function button(name, text, action, options = {}, feedback = null, feedbackOptions = {}) {
  return {
    type: "button",
    category: "Corvela",
    name,
    style: { text, size: "14", color: White, bgcolor: Black },
    steps: [{ down: [{ actionId: action, options }], up: [] }],
    feedbacks: feedback ? [{ feedbackId: feedback, options: feedbackOptions, style: {} }] : [],
  };
}

/** A ready-made page: steps, switches, stopwatch, the first slides and what is on air. */
export function presetDefinitions() {
  const presets = {
    next: button("Suivant", "Suivant ▶", "next"),
    prev: button("Précédent", "◀ Précédent", "prev"),
    clear: button("Effacer", "Effacer", "clear"),
    blackout: button("Noir", "Noir", "blackout", { mode: "toggle" }, "blackout_on"),
    logo: button("Logo", "Logo", "logo", { mode: "toggle" }, "logo_on"),
    dual_look: button("Dual-Look", "Dual-Look", "dual_look", { mode: "toggle" }),
    stopwatch_start: button("Chrono : démarrer", "▶ $(corvela:stopwatch)", "stopwatch", { action: "start" }, "stopwatch_running"),
    stopwatch_pause: button("Chrono : pause", "❚❚ Chrono", "stopwatch", { action: "stop" }),
    stopwatch_reset: button("Chrono : zéro", "0:00", "stopwatch", { action: "reset" }),
    message_clear: button("Effacer le message", "Message ✕", "stage_message_clear"),
    on_air: {
      ...button("À l'écran", "$(corvela:title)\\n$(corvela:index)/$(corvela:count)", "next", {}, "control_connected"),
      style: { text: "$(corvela:title)\\n$(corvela:index)/$(corvela:count)", size: "auto", color: White, bgcolor: Black },
    },
    clock: { ...button("Heure", "$(corvela:clock)", "next"), steps: [] },
  };
  for (let n = 1; n <= 4; n++) presets[`slide_${n}`] = button(`Diapositive ${n}`, `Diapo ${n}`, "goto_slide", { n }, "slide_live", { n });
  for (let n = 1; n <= 4; n++) presets[`item_${n}`] = button(`Élément ${n}`, `Élément ${n}`, "goto_item", { n });
  return presets;
}
