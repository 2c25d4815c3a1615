// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RoomsStorageKey, saveRoom, savedRooms } from "../live/rooms";
import CloudHomePage from "./CloudHomePage";

const Origin = "https://corvela.example";
const NewRoom = { id: "newroom12345", name: "Mon église", keys: { control: "c_new", remote: "r_new", view: "v_new" } };

let assign: ReturnType<typeof vi.fn>;

function openAt(path: string) {
  assign = vi.fn();
  vi.stubGlobal("location", Object.assign(new URL(Origin + path), { assign }));
}

beforeEach(() => {
  const meta = document.createElement("meta");
  meta.name = "corvela-mode";
  meta.content = "cloud";
  document.head.append(meta);
  openAt("/");
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.head.querySelector('meta[name="corvela-mode"]')?.remove();
  localStorage.clear();
  sessionStorage.clear();
});

/** The server's room creation; each call waits until the test answers it. */
function roomServer() {
  const bodies: unknown[] = [];
  const answers: ((response: Response) => void)[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn((_url: string, init: RequestInit) => {
      bodies.push(JSON.parse(String(init.body)));
      return new Promise<Response>((resolve) => answers.push(resolve));
    }),
  );
  const answer = async (body: unknown, status = 200) => {
    await act(async () => answers.shift()!(new Response(JSON.stringify(body), { status })));
  };
  return { bodies, answer };
}

const createButton = () => screen.getByTestId("cloud-create") as HTMLButtonElement;

describe("creating a room", () => {
  it("is busy from the first press: a second press sends nothing, then the browser goes to the control room", async () => {
    const server = roomServer();
    render(<CloudHomePage />);
    fireEvent.change(screen.getByLabelText("Nom de l'église ou de l'événement"), { target: { value: "   " } });
    fireEvent.click(createButton());
    fireEvent.click(createButton());
    fireEvent.submit(screen.getByTestId("cloud-create-form"));
    expect(server.bodies).toEqual([{ name: "Mon église" }]);
    expect(createButton().disabled).toBe(true);

    await server.answer(NewRoom);
    expect(assign).toHaveBeenCalledWith("/r/newroom12345/#k=c_new");
    expect(createButton().disabled).toBe(true);
    expect(savedRooms().map((r) => r.id)).toEqual(["newroom12345"]);
  });

  it.each([
    [429, "Trop d'espaces créés depuis cette connexion : réessayez dans une heure."],
    [500, "Création impossible (500)."],
  ])("status %i shows its message, keeps the name and lets the user try again", async (status, message) => {
    const server = roomServer();
    render(<CloudHomePage />);
    const field = screen.getByLabelText("Nom de l'église ou de l'événement") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "Église Saint-Paul" } });
    fireEvent.click(createButton());
    await server.answer({ error: "non" }, status);

    expect(screen.getByTestId("cloud-error").textContent).toBe(message);
    expect(createButton().disabled).toBe(false);
    expect(field.value).toBe("Église Saint-Paul");
    expect(assign).not.toHaveBeenCalled();

    fireEvent.click(createButton());
    expect(server.bodies).toEqual([{ name: "Église Saint-Paul" }, { name: "Église Saint-Paul" }]);
    expect(screen.queryByTestId("cloud-error")).toBeNull();
  });

  it("a network failure shows the browser's own text", async () => {
    vi.stubGlobal("fetch", vi.fn(() => Promise.reject(new TypeError("Failed to fetch"))));
    render(<CloudHomePage />);
    await act(async () => {
      fireEvent.click(createButton());
    });
    expect(screen.getByTestId("cloud-error").textContent).toBe("Failed to fetch");
    expect(createButton().disabled).toBe(false);
  });
});

describe("saved rooms", () => {
  beforeEach(() => {
    let now = 1_000;
    vi.spyOn(Date, "now").mockImplementation(() => (now += 1_000));
    saveRoom("remoteonly12", "Téléphone", { remote: "r_x" });
    saveRoom("unnamed12345", "", { control: "c_u" });
    saveRoom("grace1234567", "Église de la Grâce", { control: "c_g", view: "v_g" });
  });

  it("lists rooms with a control key, newest first, linked to their control room", () => {
    render(<CloudHomePage />);
    const rows = screen.getAllByTestId("cloud-room");
    expect(rows.map((row) => row.querySelector(".ch-room-name")!.textContent)).toEqual(["Église de la Grâce", "Espace"]);
    expect(rows.map((row) => row.querySelector("a")!.getAttribute("href"))).toEqual(["/r/grace1234567/#k=c_g", "/r/unnamed12345/#k=c_u"]);
    expect(rows.map((row) => row.querySelector("button")!.getAttribute("aria-label"))).toEqual(["Oublier Église de la Grâce", "Oublier "]);
    expect(screen.queryByText("Téléphone")).toBeNull();
  });

  it("forgets a room only after the confirmation", () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true).mockReturnValueOnce(true);
    render(<CloudHomePage />);
    const forget = () => fireEvent.click(screen.getAllByTestId("cloud-room-forget")[0]);

    forget();
    expect(confirm).toHaveBeenCalledWith("Retirer cet espace de ce navigateur ? Sans le lien de régie, vous ne pourrez plus l'ouvrir.");
    expect(screen.getAllByTestId("cloud-room")).toHaveLength(2);

    forget();
    expect(screen.getAllByTestId("cloud-room")).toHaveLength(1);
    expect(savedRooms().map((r) => r.id)).toEqual(["unnamed12345", "remoteonly12"]);

    forget();
    expect(screen.queryByText("Vos espaces sur ce navigateur")).toBeNull();
  });

  it("damaged storage leaves the section out", () => {
    localStorage.setItem(RoomsStorageKey, "{pas du json");
    render(<CloudHomePage />);
    expect(screen.queryByText("Vos espaces sur ce navigateur")).toBeNull();
    expect(screen.getByTestId("cloud-create")).toBeTruthy();
  });
});

describe("denied notice", () => {
  it.each([
    [true, "Ce lien n'ouvre pas la régie de l'espace abcdefghijkl : c'est un lien de télécommande ou de sortie, ou bien il est incomplet. Demandez le lien de régie à la personne qui a créé l'espace."],
    [false, null],
  ])("denied %s", (denied, text) => {
    openAt("/r/abcdefghijkl/#k=r_remote");
    render(<CloudHomePage denied={denied} />);
    expect(screen.queryByTestId("cloud-denied")?.textContent ?? null).toBe(text);
  });
});
