// The operator commands that remotes send and the control room performs. This
// table is the one list of them: the command type, the check of a received
// command and the control store's dispatch are all derived from it.
import { isRecord } from "../shared/isRecord";

export const TimerActions = ["start", "stop", "reset"] as const;
export type TimerAction = (typeof TimerActions)[number];

/**
 * How one field of a received command is read. A field that is missing or
 * fails its check is left out when `optional`, replaced by `fallback` when
 * there is one, and otherwise drops the whole command.
 */
export interface FieldRule<T> {
  readonly check: (value: unknown) => value is T;
  readonly optional?: true;
  readonly fallback?: T;
}

export interface CommandEntry {
  readonly fields: Readonly<Record<string, FieldRule<unknown>>>;
  // For the command palette, the keyboard shortcuts and the phone remote.
  readonly label?: string;
  readonly key?: string;
  readonly icon?: string;
}

const isBoolean = (value: unknown): value is boolean => typeof value === "boolean";
const isString = (value: unknown): value is string => typeof value === "string";
const isNonEmptyString = (value: unknown): value is string => typeof value === "string" && value !== "";
const isSlideIndex = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;
const isTimerAction = (value: unknown): value is TimerAction => (TimerActions as readonly unknown[]).includes(value);

/** Without `on` a switch flips; with it, it is set. */
const switchField = { check: isBoolean, optional: true } as const;

export const Commands = {
  next: { fields: {}, label: "Diapositive suivante", key: "→" },
  prev: { fields: {}, label: "Diapositive précédente", key: "←" },
  goto: { fields: { index: { check: isSlideIndex } } },
  clear: { fields: {}, label: "Effacer l'écran", key: "Échap" },
  blackout: { fields: { on: switchField }, label: "Noir (blackout)", key: "B" },
  logo: { fields: { on: switchField }, label: "Afficher le logo", key: "L" },
  dualLook: { fields: { on: switchField }, label: "Activer / couper le Dual-Look", key: "D" },
  // A message that is not text clears the line, as an empty one does.
  stageMessage: { fields: { message: { check: isString, fallback: "" } } },
  // Any other action stops the stopwatch.
  timer: { fields: { action: { check: isTimerAction, fallback: "stop" } } },
  // A missing reference still reaches the control room, which says it found nothing.
  bible: { fields: { reference: { check: isString, fallback: "" }, version: { check: isNonEmptyString, optional: true } } },
} as const satisfies Record<string, CommandEntry>;

export type RemoteCommandType = keyof typeof Commands;

type FieldValue<Rule> = Rule extends { check: (value: unknown) => value is infer T } ? T : never;
type CommandFields<Rules> = {
  -readonly [Name in keyof Rules as Rules[Name] extends { optional: true } ? never : Name]: FieldValue<Rules[Name]>;
} & {
  -readonly [Name in keyof Rules as Rules[Name] extends { optional: true } ? Name : never]?: FieldValue<Rules[Name]>;
};
type Flat<T> = { [K in keyof T]: T[K] };

/** One command of the table, e.g. `{ type: "goto"; index: number }`. */
export type CommandOf<K extends RemoteCommandType> = Flat<{ type: K } & CommandFields<(typeof Commands)[K]["fields"]>>;
export type RemoteCommand = { [K in RemoteCommandType]: CommandOf<K> }[RemoteCommandType];

/** The command in a received value with its fields read by the table's rules; null when it is none this page knows. */
export function readRemoteCommand(value: unknown): RemoteCommand | null {
  if (!isRecord(value) || typeof value.type !== "string" || !Object.hasOwn(Commands, value.type)) return null;
  const type = value.type as RemoteCommandType;
  const command: Record<string, unknown> = { type };
  const rules: Readonly<Record<string, FieldRule<unknown>>> = Commands[type].fields;
  for (const [name, rule] of Object.entries(rules)) {
    const received = value[name];
    if (rule.check(received)) command[name] = received;
    else if (rule.fallback !== undefined) command[name] = rule.fallback;
    else if (!rule.optional) return null;
  }
  return command as RemoteCommand;
}
