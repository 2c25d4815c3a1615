// The operator's actions on the show: one entry per command of commands.ts,
// with what it does, whether the server applies it while no control room is
// connected and, for the commands the operator presses, its names, icon, key
// and where it has a button. The control room's keys, key reference, palette,
// transport and top bar switch, and the remote's buttons, are drawn from here.
import { ChevronLeft, ChevronRight, Eraser, Layers, Moon, Sparkles, type LucideIcon } from "lucide-react";
import { Commands, readRemoteCommand, type BareCommandType, type CommandOf, type FieldRule, type RemoteCommand, type RemoteCommandType } from "./commands";
import type { LiveState } from "./state";

/** What the commands act on: the control room's show, as its store offers it. */
export interface ShowControls {
  next(): void;
  prev(): void;
  /** A slide of the item on air, by position; nothing when no item is. */
  goto(index: number): void;
  clear(): void;
  toggleBlackout(on?: boolean): void;
  toggleLogo(on?: boolean): void;
  toggleDualLook(on?: boolean): void;
  setStageMessage(text: string): void;
  timer(action: string): void;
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

interface CommandAction<K extends RemoteCommandType> {
  /** The server changes the live state itself when no control room is connected; the remote keeps the button usable. */
  readonly serverApplies: boolean;
  readonly perform: (show: ShowControls, command: CommandOf<K>) => void;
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

type ActionEntry<K extends RemoteCommandType> = K extends BareCommandType ? CommandAction<K> & PressedLook : CommandAction<K>;

export const Actions = {
  next: {
    label: "Diapositive suivante",
    short: "Suivant",
    reference: "Diapositive suivante (enchaîne l'élément suivant)",
    icon: ChevronRight,
    key: { keys: ["ArrowRight", "PageDown", " "], caps: ["→", "Espace"], preventDefault: true },
    place: "step",
    serverApplies: false,
    perform: (show) => show.next(),
  },
  prev: {
    label: "Diapositive précédente",
    short: "Précédent",
    reference: "Diapositive précédente",
    icon: ChevronLeft,
    key: { keys: ["ArrowLeft", "PageUp"], caps: ["←"], preventDefault: true },
    place: "step",
    serverApplies: false,
    perform: (show) => show.prev(),
  },
  goto: { serverApplies: false, perform: (show, { index }) => show.goto(index) },
  clear: {
    label: "Effacer l'écran",
    short: "Effacer",
    reference: "Effacer (fond seul)",
    icon: Eraser,
    key: { keys: ["Escape"], caps: ["Échap"], preventDefault: false },
    place: "tile",
    serverApplies: true,
    perform: (show) => show.clear(),
  },
  blackout: {
    label: "Noir (blackout)",
    short: "Noir",
    icon: Moon,
    key: letter("B"),
    place: "tile",
    serverApplies: true,
    perform: (show, { on }) => show.toggleBlackout(on),
    isOn: (live) => live.blackout,
  },
  logo: {
    label: "Afficher le logo",
    short: "Logo",
    icon: Sparkles,
    key: letter("L"),
    place: "tile",
    serverApplies: true,
    perform: (show, { on }) => show.toggleLogo(on),
    isOn: (live) => live.logo,
  },
  dualLook: {
    label: "Activer / couper le Dual-Look",
    short: "Dual-Look",
    icon: Layers,
    key: letter("D"),
    place: "switch",
    serverApplies: false,
    perform: (show, { on }) => show.toggleDualLook(on),
    isOn: (live) => live.dualLook,
  },
  stageMessage: { serverApplies: true, perform: (show, { message }) => show.setStageMessage(message) },
  timer: { serverApplies: true, perform: (show, { action }) => show.timer(action) },
  bible: {
    serverApplies: false,
    perform: (show, { reference, version }) => {
      if (!show.showScripture(reference, version)) show.notify(`Télécommande : « ${reference} » introuvable`, "warn");
    },
  },
} satisfies { [K in RemoteCommandType]: ActionEntry<K> };

export interface PressedEntry extends PressedLook {
  readonly type: BareCommandType;
  readonly serverApplies: boolean;
}

/** The pressed actions in the table's order: every command whose fields may all be left out. */
export const PressedActions: readonly PressedEntry[] = (Object.keys(Actions) as RemoteCommandType[])
  .filter((type) => Object.values<FieldRule>(Commands[type].fields).every((rule) => rule.optional))
  .map((type) => ({ type: type as BareCommandType, ...(Actions[type] as PressedLook & CommandAction<BareCommandType>) }));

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
