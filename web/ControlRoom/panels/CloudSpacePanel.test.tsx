// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { savedRooms, saveRoom } from "../../live/rooms";
import { CloudSpacePanel, CloudSpaceTexts } from "./CloudSpacePanel";
import { useControlStore } from "../store";

const roomId = "abcdefghijkl";
const startKeys = { control: "c_control", remote: "r_old", view: "v_old" };
const pristine = useControlStore.getState();

beforeEach(() => {
  const meta = document.createElement("meta");
  meta.name = "corvela-mode";
  meta.content = "cloud";
  document.head.append(meta);
  vi.stubGlobal("location", new URL(`https://corvela.example/r/${roomId}/`));
  saveRoom(roomId, "Église", startKeys);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.head.querySelector('meta[name="corvela-mode"]')?.remove();
  localStorage.clear();
  sessionStorage.clear();
  useControlStore.setState(pristine, true);
});

interface SentRequest {
  url: string;
  authorization: string | undefined;
  body: unknown;
}

/** The room server: records each call and answers with what the test gives. */
function roomServer(answer: () => Promise<Response>) {
  const sent: SentRequest[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: RequestInit) => {
      const headers = init.headers as Record<string, string>;
      sent.push({ url, authorization: headers.authorization, body: JSON.parse(String(init.body)) });
      return answer();
    }),
  );
  return sent;
}

const json = (body: unknown, status = 200) => () => Promise.resolve(new Response(JSON.stringify(body), { status }));
const savedRoom = () => savedRooms().find((room) => room.id === roomId);
const toast = () => useControlStore.getState().toast;

async function click(testId: string) {
  await act(async () => {
    fireEvent.click(screen.getByTestId(testId));
  });
}

function typeName(text: string) {
  fireEvent.change(screen.getByTestId("cloud-name"), { target: { value: text } });
}

describe("CloudSpacePanel", () => {
  it("shows the room id, the saved name and the control link", () => {
    render(<CloudSpacePanel />);
    expect(screen.getByTestId("cloud-space").querySelector("code")?.textContent).toBe(roomId);
    expect((screen.getByTestId("cloud-name") as HTMLInputElement).value).toBe("Église");
    expect(screen.getByText(`https://corvela.example/r/${roomId}/#k=c_control`)).toBeTruthy();
  });

  it("renames with the text as typed and saves the server's name, keys unchanged", async () => {
    const sent = roomServer(json({ name: "Église Saint-Jean" }));
    render(<CloudSpacePanel />);
    typeName("  Église Saint-Jean  ");
    await click("cloud-rename");
    expect(sent).toEqual([{ url: `https://corvela.example/api/r/${roomId}/rename`, authorization: "Bearer c_control", body: { name: "  Église Saint-Jean  " } }]);
    expect(savedRoom()).toMatchObject({ name: "Église Saint-Jean", keys: startKeys });
    expect(toast()).toMatchObject({ text: CloudSpaceTexts.renamed, tone: "ok" });
  });

  it.each([
    ["a refusal", json({ error: "forbidden" }, 403)],
    ["no server", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("a rename met by %s warns and leaves the saved room", async (_case, answer) => {
    roomServer(answer);
    render(<CloudSpacePanel />);
    typeName("Autre nom");
    await click("cloud-rename");
    expect(savedRoom()).toMatchObject({ name: "Église", keys: startKeys });
    expect(toast()).toMatchObject({ text: CloudSpaceTexts.renameFailed, tone: "warn" });
  });

  it("sends nothing when the key change is declined", async () => {
    const sent = roomServer(json({ keys: { remote: "r_new", view: "v_new" } }));
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(<CloudSpacePanel />);
    await click("cloud-rotate");
    expect(confirm).toHaveBeenCalledWith(CloudSpaceTexts.rotateQuestion);
    expect(sent).toEqual([]);
    expect(savedRoom()?.keys).toEqual(startKeys);
  });

  it("changes the keys once confirmed: busy meanwhile, then the new keys and the field's name saved", async () => {
    let answer: (response: Response) => void = () => undefined;
    const sent = roomServer(() => new Promise((resolve) => (answer = resolve)));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<CloudSpacePanel />);
    typeName("Nom tapé");
    await click("cloud-rotate");
    const button = screen.getByTestId("cloud-rotate") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(sent).toEqual([{ url: `https://corvela.example/api/r/${roomId}/rotate`, authorization: "Bearer c_control", body: {} }]);
    await act(async () => answer(new Response(JSON.stringify({ keys: { remote: "r_new", view: "v_new" } }))));
    expect(button.disabled).toBe(false);
    expect(savedRoom()).toMatchObject({ name: "Nom tapé", keys: { control: "c_control", remote: "r_new", view: "v_new" } });
    expect(toast()).toMatchObject({ text: CloudSpaceTexts.rotated, tone: "ok" });
  });

  it("a refused key change warns, ends busy and keeps the old keys", async () => {
    roomServer(json({}, 500));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<CloudSpacePanel />);
    await click("cloud-rotate");
    expect((screen.getByTestId("cloud-rotate") as HTMLButtonElement).disabled).toBe(false);
    expect(savedRoom()?.keys).toEqual(startKeys);
    expect(toast()).toMatchObject({ text: CloudSpaceTexts.rotateFailed, tone: "warn" });
  });
});
