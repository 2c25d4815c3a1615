import { describe, expect, it } from "vitest";
import type { SavedRoom } from "../live/rooms";
import { controlAddress, creationFailureText, listedRooms, roomLabel, roomNameToCreate } from "./cloudHome";

const room = (id: string, name: string, keys: SavedRoom["keys"]): SavedRoom => ({ id, name, keys, savedAt: 0 });

describe("the name a new room gets", () => {
  it.each([
    ["", "Mon église"],
    ["   \t ", "Mon église"],
    ["  Église de la Grâce  ", "Église de la Grâce"],
    ["Culte des jeunes", "Culte des jeunes"],
  ])("%j → %j", (field, sent) => {
    expect(roomNameToCreate(field)).toBe(sent);
  });
});

describe("saved rooms on the home", () => {
  it("lists only rooms with a control key, in the saved order", () => {
    const rooms = [
      room("aaaaaaaaaaaa", "Régie", { control: "c_1", remote: "r_1", view: "v_1" }),
      room("bbbbbbbbbbbb", "Téléphone", { remote: "r_2" }),
      room("cccccccccccc", "Sortie", { view: "v_3" }),
      room("dddddddddddd", "", { control: "c_4" }),
      room("eeeeeeeeeeee", "Vide", { control: "" }),
    ];
    expect(listedRooms(rooms).map((r) => r.id)).toEqual(["aaaaaaaaaaaa", "dddddddddddd"]);
  });

  it.each([
    ["", "Espace"],
    ["Mon église", "Mon église"],
  ])("a room named %j is shown as %j", (name, label) => {
    expect(roomLabel(name)).toBe(label);
  });

  it("a room's control room is its path on this origin with the control key in the fragment", () => {
    expect(controlAddress(room("abcdefghijkl", "x", { control: "c_secret", remote: "r_other" }))).toBe("/r/abcdefghijkl/#k=c_secret");
  });
});

describe("a failed creation's text", () => {
  it.each([
    [new Error("Trop d'espaces créés depuis cette connexion : réessayez dans une heure."), "Trop d'espaces créés depuis cette connexion : réessayez dans une heure."],
    [new TypeError("Failed to fetch"), "Failed to fetch"],
    ["refusé", "refusé"],
  ])("%s", (failure, text) => {
    expect(creationFailureText(failure)).toBe(text);
  });
});
