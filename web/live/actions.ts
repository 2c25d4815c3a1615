// The operator's commands, one entry each: the fields it travels with, what it
// does, whether the server applies it while no control room is connected and,
// for the commands the operator presses, its names, icon, key and where it has
// a button. The command types, the check of a received command, the control
// room's keys, key reference, palette, transport and top bar switch, and the
// remote's buttons, are drawn from here. testdata/commands.json holds the same
// fields for the server, with the open API's routes.
import { ChevronLeft, ChevronRight, Eraser, Layers, Moon, Sparkles, type LucideIcon } from "lucide-react";
import { isRecord } from "../shared/isRecord";
import { readFields, switchField, type FieldRules, type FieldsOf, type WithType } from "./commands";
import type { LiveState } from "./state";

/** What the commands act on: the control room's show, as its store offers it. */
export interface ShowControls {
  next(): void;
  prev(): void;
  /** A slide of the item on air, by position; nothing when no item is. */
  goto(index: number): void;
  /** The playlist's entry at this position, from its first slide; nothing past the end or for an empty one. */
  gotoItem(index: number): void;
  clear(): void;
  toggleBlackout(on?: boolean): void;
  toggleLogo(on?: boolean): void;
  toggleDualLook(on?: boolean): void;
  setStageMessage(text: string): void;
  timer(action: string): void;
  /** The band's transposition and capo for the song on air; nothing when no song with chords is. */
  transpose(semitones: number): void;
  setCapo(fret: number): void;
  /** False when the reference names no passage; the operator has been told why. */
  showScripture(reference: string, version?: string): boolean;
  notify(text: string, tone: "warn"): void;
}

export interface KeyBinding {
  /** The `KeyboardEvent.key` values that press it. */
  readonly keys: readonly string[];
  /** As the operator reads them: the first beside the action, all of them in the key reference. */
  readonly caps: readonly string[];
  /** Arrows, page keys and Space would otherwise scroll the page or press the focused button. */
  readonly preventDefault: boolean;
}

/** A letter, either case; the page keeps its default. */
const letter = (cap: string): KeyBinding => ({ keys: [cap.toLowerCase(), cap], caps: [cap], preventDefault: false });

/** Where a pressed action has a button of its own: the transport's steps, the tiles (the control room's and the remote's), the top bar's switch. */
export type ActionPlace = "step" | "tile" | "switch";

interface CommandAction<Rules extends FieldRules> {
  readonly fields: Rules;
  /** The server changes the live state itself when no control room is connected; the remote keeps the button usable. */
  readonly serverApplies: boolean;
  readonly perform: (show: ShowControls, command: FieldsOf<Rules>) => void;
}

/** How a command sent without fields, by a key, a button or the palette, is shown and pressed. */
export interface PressedLook {
  /** The palette's wording, also the remote button's hint. */
  readonly label: string;
  /** On its button. */
  readonly short: string;
  /** In the key reference, when it says more than the button. */
  readonly reference?: string;
  readonly icon: LucideIcon;
  readonly key: KeyBinding;
  readonly place: ActionPlace;
  /** For a switch: whether the live state has it on. */
  readonly isOn?: (live: LiveState) => boolean;
}

/** A command sent with its fields, by a remote or the open API. */
const sent = <const Rules extends FieldRules>(entry: CommandAction<Rules>) => entry;
/** A command the operator presses, with nothing to fill in: every field may be left out. */
const pressed = <const Rules extends FieldRules & Readonly<Record<string, { readonly optional: true }>>, Look extends PressedLook>(
  entry: CommandAction<Rules> & Look,
) => entry;

export const Actions = {
  next: pressed({
    fields: {},
    label: "Diapositive suivante",
    short: "Suivant",
    reference: "Diapositive suivante (enchaîne l'élément suivant)",
    icon: ChevronRight,
    key: { keys: ["ArrowRight", "PageDown", " "], caps: ["→", "Espace"], preventDefault: true },
    place: "step",
    serverApplies: false,
    perform: (show) => show.next(),
  }),
  prev: pressed({
    fields: {},
    label: "Diapositive précédente",
    short: "Précédent",
    reference: "Diapositive précédente",
    icon: ChevronLeft,
    key: { keys: ["ArrowLeft", "PageUp"], caps: ["←"], preventDefault: true },
    place: "step",
    serverApplies: false,
    perform: (show) => show.prev(),
  }),
  goto: sent({ fields: { index: { type: "slideIndex" } }, serverApplies: false, perform: (show, { index }) => show.goto(index) }),
  gotoItem: sent({ fields: { index: { type: "slideIndex" } }, serverApplies: false, perform: (show, { index }) => show.gotoItem(index) }),
  clear: pressed({
    fields: {},
    label: "Effacer l'écran",
    short: "Effacer",
    reference: "Effacer (fond seul)",
    icon: Eraser,
    key: { keys: ["Escape"], caps: ["Échap"], preventDefault: false },
    place: "tile",
    serverApplies: true,
    perform: (show) => show.clear(),
  }),
  blackout: pressed({
    fields: { on: switchField },
    label: "Noir (blackout)",
    short: "Noir",
    icon: Moon,
    key: letter("B"),
    place: "tile",
    serverApplies: true,
    perform: (show, { on }) => show.toggleBlackout(on),
    isOn: (live) => live.blackout,
  }),
  logo: pressed({
    fields: { on: switchField },
    label: "Afficher le logo",
    short: "Logo",
    icon: Sparkles,
    key: letter("L"),
    place: "tile",
    serverApplies: true,
    perform: (show, { on }) => show.toggleLogo(on),
    isOn: (live) => live.logo,
  }),
  dualLook: pressed({
    fields: { on: switchField },
    label: "Activer / couper le Dual-Look",
    short: "Dual-Look",
    icon: Layers,
    key: letter("D"),
    place: "switch",
    serverApplies: false,
    perform: (show, { on }) => show.toggleDualLook(on),
    isOn: (live) => live.dualLook,
  }),
  stageMessage: sent({
    // A message that is not text clears the line, as an empty one does.
    fields: { message: { type: "text", fallback: "" } },
    serverApplies: true,
    perform: (show, { message }) => show.setStageMessage(message),
  }),
  timer: sent({
    // Any other action stops the stopwatch.
    fields: { action: { type: "timerAction", fallback: "stop" } },
    serverApplies: true,
    perform: (show, { action }) => show.timer(action),
  }),
  transpose: sent({
    // The value to set, not a step: a repeated command changes nothing.
    fields: { semitones: { type: "semitones" } },
    serverApplies: false,
    perform: (show, { semitones }) => show.transpose(semitones),
  }),
  capo: sent({
    fields: { fret: { type: "capoFret" } },
    serverApplies: false,
    perform: (show, { fret }) => show.setCapo(fret),
  }),
  bible: sent({
    // A missing reference still reaches the control room, which says it found nothing.
    fields: { reference: { type: "text", fallback: "" }, version: { type: "nonEmptyText", optional: true } },
    serverApplies: false,
    perform: (show, { reference, version }) => {
      if (!show.showScripture(reference, version)) show.notify(`Télécommande : « ${reference} » introuvable`, "warn");
    },
  }),
};

export type RemoteCommandType = keyof typeof Actions;
/** One command, e.g. `{ type: "goto"; index: number }`. */
export type CommandOf<K extends RemoteCommandType> = WithType<K, (typeof Actions)[K]["fields"]>;
export type RemoteCommand = { [K in RemoteCommandType]: CommandOf<K> }[RemoteCommandType];
/** The types whose command can go without any field, e.g. `{ type: "blackout" }`: what a key, a tile or the palette sends. */
export type BareCommandType = { [K in RemoteCommandType]: { type: K } extends CommandOf<K> ? K : never }[RemoteCommandType];

/** The command in a received value with its fields read by its entry's rules; null when it is none this page knows. */
export function readRemoteCommand(value: unknown): RemoteCommand | null {
  if (!isRecord(value) || typeof value.type !== "string" || !Object.hasOwn(Actions, value.type)) return null;
  const type = value.type as RemoteCommandType;
  const fields: FieldRules = Actions[type].fields;
  return readFields(fields, type, value) as RemoteCommand | null;
}

export interface PressedEntry extends PressedLook {
  readonly type: BareCommandType;
  readonly serverApplies: boolean;
}

/** The pressed actions in the table's order. */
export const PressedActions: readonly PressedEntry[] = (Object.keys(Actions) as RemoteCommandType[])
  .filter((type) => "label" in Actions[type])
  .map((type) => ({ type: type as BareCommandType, ...(Actions[type] as unknown as PressedLook & { serverApplies: boolean }) }));

/** The pressed actions that have a button at this place, in the table's order. */
export function actionsAt(place: ActionPlace): readonly PressedEntry[] {
  return PressedActions.filter((action) => action.place === place);
}

/** The cap shown beside an action. */
export function keyCap(action: PressedLook): string {
  return action.key.caps[0];
}

export function performCommand(show: ShowControls, command: RemoteCommand): void {
  // The entry for a type takes that type's command; TypeScript cannot tie the two together in a union.
  const perform = Actions[command.type].perform as (show: ShowControls, command: RemoteCommand) => void;
  perform(show, command);
}

/** What the control room does with a command from a remote: reads it again, so that a malformed one is dropped, never thrown on. */
export function handleRemoteCommand(show: ShowControls, received: unknown): void {
  const command = readRemoteCommand(received);
  if (command) performCommand(show, command);
}
