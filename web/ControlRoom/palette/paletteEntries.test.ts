import { describe, expect, it } from "vitest";
import type { Item } from "../../content/model";
import type { ShowControls } from "../../live/actions";
import type { ControlStoreHook } from "../store";
import { paletteGroups } from "./paletteEntries";

/** A show that only records which control was called, with what. */
function recordingShow() {
  const calls: unknown[][] = [];
  const show = new Proxy({} as ShowControls, {
    get: (_, control) => (...args: unknown[]) => {
      calls.push([control, ...args]);
      return true;
    },
  });
  return { calls, store: { getState: () => show } as unknown as ControlStoreHook };
}

const actions = () => paletteGroups({}, [], "").find((group) => group.id === "actions")!.entries;

describe("the palette's show actions", () => {
  // Switches go without a value: the store flips them from its own state.
  it.each([
    ["action:next", "Diapositive suivante", "→", ["next"]],
    ["action:prev", "Diapositive précédente", "←", ["prev"]],
    ["action:clear", "Effacer l'écran", "Échap", ["clear"]],
    ["action:blackout", "Noir (blackout)", "B", ["toggleBlackout", undefined]],
    ["action:logo", "Afficher le logo", "L", ["toggleLogo", undefined]],
    ["action:dualLook", "Activer / couper le Dual-Look", "D", ["toggleDualLook", undefined]],
  ])("%s reads « %s » beside %s and runs the command", (id, label, hint, call) => {
    const entry = actions().find((candidate) => candidate.id === id);
    expect(entry && { label: entry.label, hint: entry.hint }).toEqual({ label, hint });
    const { calls, store } = recordingShow();
    entry!.run(store);
    expect(calls).toEqual([call]);
  });

});

describe("the palette's songs", () => {
  const song: Item = {
    id: "jem-123",
    kind: "song",
    title: "À toi la gloire",
    slides: [{ id: "s1", kind: "song", section: "verse", label: "Couplet 1", text: { lines: ["À toi la gloire, ô Ressuscité"] } }],
    song: { book: "JEM", number: "123", authors: ["Edmond Budry"] },
    createdAt: 0,
    updatedAt: 0,
  };
  it.each(["JEM 123", "J'aime l'Éternel 123", "budry"])("%s finds the song, shown with its book", (query) => {
    const found = paletteGroups({ [song.id]: song }, [], query).flatMap((group) => group.entries).find((entry) => entry.id === "item:jem-123");
    expect(found?.hint).toBe("JEM 123");
  });
});
