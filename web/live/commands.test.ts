import { describe, expect, it } from "vitest";
import { readRemoteCommand } from "./actions";

describe("readRemoteCommand", () => {
  it.each([
    ["a well-formed goto", { type: "goto", index: 2 }, { type: "goto", index: 2 }],
    ["a goto to the first slide", { type: "goto", index: 0 }, { type: "goto", index: 0 }],
    ["a bible command with its version", { type: "bible", reference: "Jn 3:16", version: "KJV" }, { type: "bible", reference: "Jn 3:16", version: "KJV" }],
    ["a switch set off", { type: "blackout", on: false }, { type: "blackout", on: false }],
    ["fields the table does not name are left out", { type: "next", index: 3, extra: true }, { type: "next" }],
    ["a switch value that is not boolean counts as absent", { type: "logo", on: "oui" }, { type: "logo" }],
    ["a stage message that is not text clears", { type: "stageMessage", message: 42 }, { type: "stageMessage", message: "" }],
    ["another timer action stops", { type: "timer", action: "pause" }, { type: "timer", action: "stop" }],
    ["a timer without an action stops", { type: "timer" }, { type: "timer", action: "stop" }],
    ["an empty version counts as absent", { type: "bible", reference: "Ps 23", version: "" }, { type: "bible", reference: "Ps 23" }],
    ["a bible command without a reference", { type: "bible" }, { type: "bible", reference: "" }],
  ])("%s", (_, received, expected) => {
    expect(readRemoteCommand(received)).toEqual(expected);
  });

  it.each([
    ["a negative goto index", { type: "goto", index: -1 }],
    ["a fractional goto index", { type: "goto", index: 1.5 }],
    ["a goto index as text", { type: "goto", index: "2" }],
    ["a goto without an index", { type: "goto" }],
    ["an unknown type", { type: "unknown" }],
    ["an inherited property name as type", { type: "toString" }],
    ["no type", {}],
    ["null", null],
    ["a bare text", "next"],
    ["an array", [{ type: "next" }]],
  ])("drops %s", (_, received) => {
    expect(readRemoteCommand(received)).toBeNull();
  });
});
