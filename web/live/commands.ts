// How the fields of an operator command are read as they travel: the kinds of
// value and the rule of each field. The commands themselves, each with its
// fields, are the entries of actions.ts.

export const TimerActions = ["start", "stop", "reset"] as const;
export type TimerAction = (typeof TimerActions)[number];

/** The kinds of field value, each with the check a received value must pass. */
const integerIn = (min: number, max: number) => (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;

export const FieldTypes = {
  boolean: (value: unknown): value is boolean => typeof value === "boolean",
  text: (value: unknown): value is string => typeof value === "string",
  nonEmptyText: (value: unknown): value is string => typeof value === "string" && value !== "",
  slideIndex: (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0,
  timerAction: (value: unknown): value is TimerAction => (TimerActions as readonly unknown[]).includes(value),
  semitones: integerIn(-11, 11),
  capoFret: integerIn(0, 11),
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

/** A command's fields, by name. */
export type FieldRules = Readonly<Record<string, FieldRule>>;

/** Without `on` a switch flips; with it, it is set. */
export const switchField = { type: "boolean", optional: true } as const;

type FieldValue<Rule> = Rule extends { type: infer Type extends FieldType } ? ValueOf<Type> : never;
type Flat<T> = { [K in keyof T]: T[K] };
/** The fields a command of these rules carries, e.g. `{ index: number }`. */
export type FieldsOf<Rules> = Flat<
  {
    -readonly [Name in keyof Rules as Rules[Name] extends { optional: true } ? never : Name]: FieldValue<Rules[Name]>;
  } & {
    -readonly [Name in keyof Rules as Rules[Name] extends { optional: true } ? Name : never]?: FieldValue<Rules[Name]>;
  }
>;
export type WithType<K extends string, Rules> = Flat<{ type: K } & FieldsOf<Rules>>;

/** `received` with its fields read by `rules`; null when a field that must be there is not. */
export function readFields(rules: FieldRules, type: string, received: Record<string, unknown>): Record<string, unknown> | null {
  const command: Record<string, unknown> = { type };
  for (const [name, rule] of Object.entries(rules)) {
    const value = received[name];
    if (FieldTypes[rule.type](value)) command[name] = value;
    else if (rule.fallback !== undefined) command[name] = rule.fallback;
    else if (!rule.optional) return null;
  }
  return command;
}
