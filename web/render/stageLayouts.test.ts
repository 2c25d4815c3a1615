import { describe, expect, it } from "vitest";
import { StageLayoutIds, StageLayouts, stageLayoutFrom, stageLayoutPath } from "./stageLayouts";

describe("stage layouts", () => {
  it.each([
    ["", "paroles"],
    ["?layout=musiciens", "musiciens"],
    ["?layout=orateur", "orateur"],
    ["?layout=paroles", "paroles"],
    ["?layout=Musiciens", "paroles"],
    ["?layout=", "paroles"],
    ["?layout=band", "paroles"],
    ["?server=http://10.0.0.2:8080&layout=orateur", "orateur"],
  ])("%j opens %s", (search, layout) => {
    expect(stageLayoutFrom(search)).toBe(layout);
  });

  it("every layout's path reads back as that layout, the default one as the bare path", () => {
    for (const id of StageLayoutIds) expect(stageLayoutFrom(new URL(stageLayoutPath(id), "http://x").search)).toBe(id);
    expect(stageLayoutPath("paroles")).toBe("/output/stage");
    expect(stageLayoutPath("musiciens", "/stage")).toBe("/stage?layout=musiciens");
  });

  it("the table names each layout once, in French", () => {
    expect(StageLayouts.map((layout) => [layout.id, layout.title])).toEqual([
      ["paroles", "Paroles"],
      ["musiciens", "Musiciens"],
      ["orateur", "Orateur"],
    ]);
    for (const layout of StageLayouts) expect(layout.hint).not.toBe("");
  });
});
