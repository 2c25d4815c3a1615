import { describe, expect, it } from "vitest";
import { Transitions } from "./transitions";

describe("Transitions", () => {
  it.each(Object.entries(Transitions))("%s moves only what the compositor moves without painting: opacity and transform", (_, poses) => {
    const animated = new Set([poses.initial, poses.shown, poses.exit].flatMap((pose) => Object.keys(pose)));
    expect([...animated].filter((property) => property !== "opacity" && property !== "transform")).toEqual([]);
  });
});
