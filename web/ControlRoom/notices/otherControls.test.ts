import { describe, expect, it } from "vitest";
import type { ControlPageInfo } from "../../live/protocol";
import { NoOtherControls } from "../../live/sync";
import { otherControlsText } from "./otherControls";

const here: ControlPageInfo = { id: 1, shell: "browser", address: "127.0.0.1", local: true };
const desktopWindow: ControlPageInfo = { id: 2, shell: "desktop", address: "127.0.0.1", local: true };
const lan: ControlPageInfo = { id: 3, shell: "browser", address: "192.168.1.20", local: false };
const hosted: ControlPageInfo = { id: 4, shell: "browser" };

describe("the other control rooms' notice", () => {
  it.each([
    { name: "none", others: NoOtherControls, text: null },
    { name: "a browser on this computer", others: { count: 1, known: [here] }, text: "Une autre régie est connectée : navigateur sur cet ordinateur" },
    { name: "the desktop window", others: { count: 1, known: [desktopWindow] }, text: "Une autre régie est connectée : fenêtre Corvela sur cet ordinateur" },
    { name: "a browser on the network", others: { count: 1, known: [lan] }, text: "Une autre régie est connectée : 192.168.1.20 (navigateur)" },
    { name: "hosted, no address", others: { count: 1, known: [hosted] }, text: "Une autre régie est connectée : navigateur" },
    { name: "several, listed in order", others: { count: 2, known: [desktopWindow, lan] }, text: "2 autres régies sont connectées : fenêtre Corvela sur cet ordinateur, 192.168.1.20 (navigateur)" },
    { name: "the same kind twice, counted", others: { count: 3, known: [here, lan, here] }, text: "3 autres régies sont connectées : navigateur sur cet ordinateur ×2, 192.168.1.20 (navigateur)" },
    { name: "on another instance, counted as browsers", others: { count: 2, known: [] }, text: "2 autres régies sont connectées : navigateur ×2" },
  ])("$name", ({ others, text }) => {
    expect(otherControlsText(others)).toBe(text);
  });
});
