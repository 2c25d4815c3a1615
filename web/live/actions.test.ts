import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { Actions, readRemoteCommand, type RemoteCommandType } from "./actions";
import { FieldTypes, type FieldType } from "./commands";

interface VectorField {
  type: string;
  optional?: true;
  fallback?: unknown;
}
interface Vector {
  fieldTypes: Record<string, string>;
  commands: Record<string, { fields: Record<string, VectorField>; serverEffect: string }>;
}

// The same file the server's route table is checked against.
const vector = JSON.parse(readFileSync(join(__dirname, "../../testdata/commands.json"), "utf8")) as Vector;

// Values each field type takes and refuses, at its edges.
const Accepted: Record<FieldType, unknown[]> = {
  boolean: [true, false],
  text: ["", "Jn 3:16"],
  nonEmptyText: ["KJV"],
  slideIndex: [0, 1, 41],
  timerAction: ["start", "stop", "reset"],
  semitones: [0, -11, 11, 3],
  capoFret: [0, 11, 4],
};
const Refused: Record<FieldType, unknown[]> = {
  boolean: ["true", 0, null],
  text: [42, null, ["texte"]],
  nonEmptyText: ["", 7, null],
  slideIndex: [-1, 1.5, "2", Number.NaN, null],
  timerAction: ["pause", "Start", "", null],
  semitones: [-12, 12, 1.5, "2", null],
  capoFret: [-1, 12, 0.5, "3", null],
};

const types = [...new Set([...Object.keys(Actions), ...Object.keys(vector.commands)])];

describe("the shared command vector", () => {
  it("names the field types the table checks, each accepting and refusing at its edges", () => {
    expect(Object.keys(vector.fieldTypes).sort()).toEqual(Object.keys(FieldTypes).sort());
    for (const type of Object.keys(FieldTypes) as FieldType[]) {
      expect(Accepted[type].map(FieldTypes[type]), type).toEqual(Accepted[type].map(() => true));
      expect(Refused[type].map(FieldTypes[type]), type).toEqual(Refused[type].map(() => false));
    }
  });

  it.each(types)("%s: the same fields, types, optional and fallback as the registry; the server applies it as the registry says", (type) => {
    expect(Object.hasOwn(Actions, type), "in the registry").toBe(true);
    expect(Object.hasOwn(vector.commands, type), "in the vector").toBe(true);
    const entry = vector.commands[type];
    expect(entry.fields).toEqual(Actions[type as RemoteCommandType].fields);
    expect(entry.serverEffect !== "none").toBe(Actions[type as RemoteCommandType].serverApplies);
  });

  // A missing or wrong value: left out when optional, replaced by the fallback, else the command is dropped.
  it.each(types)("%s is read as the vector says, field by field", (type) => {
    const fields = Object.entries(vector.commands[type].fields);
    const sample = (field: VectorField, at: number) => Accepted[field.type as FieldType][at % Accepted[field.type as FieldType].length];
    for (let at = 0; at < 3; at++) {
      const whole = { type, ...Object.fromEntries(fields.map(([name, field]) => [name, sample(field, at)])) };
      expect(readRemoteCommand(whole)).toEqual(whole);
    }
    // Each field's last accepted value differs from its fallback, so that a fallback shows.
    const last = (field: VectorField) => Accepted[field.type as FieldType].at(-1);
    for (const [name, field] of fields) {
      const whole = { type, ...Object.fromEntries(fields.map(([other, rule]) => [other, last(rule)])) };
      const without: Record<string, unknown> = { ...whole };
      delete without[name];
      const expected = field.optional ? without : field.fallback !== undefined ? { ...whole, [name]: field.fallback } : null;
      for (const wrong of [undefined, ...Refused[field.type as FieldType]]) {
        expect(readRemoteCommand({ ...whole, [name]: wrong }), `${name}: ${String(wrong)}`).toEqual(expected);
      }
    }
  });
});
