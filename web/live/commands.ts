// The operator commands that remotes send and the control room performs, as
// they travel: each type with its fields and how each is read. The command
// type and the check of a received command are derived from this table; what
// each command does, and how it is named and keyed, is in actions.ts.
import { isRecord } from "../shared/isRecord";

export const TimerActions = ["start", "stop", "reset"] as const;
export type TimerAction = (typeof TimerActions)[number];

/** The kinds of field value, each with the check a received value must pass. */
export const FieldTypes = {
  boolean: (value: unknown): value is boolean => typeof value === "boolean",
  text: (value: unknown): value is string => typeof value === "string",
  nonEmptyText: (value: unknown): value is string => typeof value === "string" && value !== "",
  slideIndex: (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0,
  timerAction: (value: unknown): value is TimerAction => (TimerActions as readonly unknown[]).includes(value),
} as const;
export type FieldType = keyof typeof FieldTypes;
type ValueOf<Type extends FieldType> = (typeof FieldTypes)[Type] extends (value: unknown) => value is infer T ? T : never;

/**
 * How one field of a received command is read. A field that is missing or
 * fails its check is left out when `optional`, replaced by `fallback` when
 * there is one, and otherwise drops the whole command.
 */
export interface FieldRule<Type extends FieldType = FieldType> {
  readonly type: Type;
  readonly optional?: true;
  readonly fallback?: ValueOf<Type>;
}

export interface CommandEntry {
  readonly fields: Readonly<Record<string, FieldRule>>;
}

/** Without `on` a switch flips; with it, it is set. */
const switchField = { type: "boolean", optional: true } as const;

export const Commands = {
  next: { fields: {} },
  prev: { fields: {} },
  goto: { fields: { index: { type: "slideIndex" } } },
  clear: { fields: {} },
  blackout: { fields: { on: switchField } },
  logo: { fields: { on: switchField } },
  dualLook: { fields: { on: switchField } },
  // A message that is not text clears the line, as an empty one does.
  stageMessage: { fields: { message: { type: "text", fallback: "" } } },
  // Any other action stops the stopwatch.
  timer: { fields: { action: { type: "timerAction", fallback: "stop" } } },
  // A missing reference still reaches the control room, which says it found nothing.
  bible: { fields: { reference: { type: "text", fallback: "" }, version: { type: "nonEmptyText", optional: true } } },
} as const satisfies Record<string, CommandEntry>;

export type RemoteCommandType = keyof typeof Commands;

type FieldValue<Rule> = Rule extends { type: infer Type extends FieldType } ? ValueOf<Type> : never;
type CommandFields<Rules> = {
  -readonly [Name in keyof Rules as Rules[Name] extends { optional: true } ? never : Name]: FieldValue<Rules[Name]>;
} & {
  -readonly [Name in keyof Rules as Rules[Name] extends { optional: true } ? Name : never]?: FieldValue<Rules[Name]>;
};
type Flat<T> = { [K in keyof T]: T[K] };

/** One command of the table, e.g. `{ type: "goto"; index: number }`. */
export type CommandOf<K extends RemoteCommandType> = Flat<{ type: K } & CommandFields<(typeof Commands)[K]["fields"]>>;
export type RemoteCommand = { [K in RemoteCommandType]: CommandOf<K> }[RemoteCommandType];

/** The types whose command can go without any field, e.g. `{ type: "blackout" }`: what a key, a tile or the palette sends. */
export type BareCommandType = { [K in RemoteCommandType]: { type: K } extends CommandOf<K> ? K : never }[RemoteCommandType];

/** The command in a received value with its fields read by the table's rules; null when it is none this page knows. */
export function readRemoteCommand(value: unknown): RemoteCommand | null {
  if (!isRecord(value) || typeof value.type !== "string" || !Object.hasOwn(Commands, value.type)) return null;
  const type = value.type as RemoteCommandType;
  const command: Record<string, unknown> = { type };
  const rules: Readonly<Record<string, FieldRule>> = Commands[type].fields;
  for (const [name, rule] of Object.entries(rules)) {
    const received = value[name];
    if (FieldTypes[rule.type](received)) command[name] = received;
    else if (rule.fallback !== undefined) command[name] = rule.fallback;
    else if (!rule.optional) return null;
  }
  return command as RemoteCommand;
}
