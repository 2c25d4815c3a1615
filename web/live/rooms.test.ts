// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RoomKeyLabel } from "./keyLabel";
import { createRoom, currentKey, deriveKey, forgetRoom, keyRole, refreshRoomKeys, renameRoom, roomIdFromPath, roomLink, roomRequest, rotateRoomKeys, saveRoom, savedKeys, savedRooms, type DerivedKeyRole } from "./rooms";
import vectorFile from "../../testdata/derive-key.json";

const vectors = vectorFile as {
  label: string;
  vectors: { controlKey: string; role: DerivedKeyRole; gen: number; key: string }[];
};

const Room = "abcdefghijkl";
const ControlKey = "c_Qm9vdHN0cmFwLWNvbnRyb2wta2V5LTAx";

function setCloud(on: boolean) {
  document.head.querySelector('meta[name="corvela-mode"]')?.remove();
  if (on) {
    const meta = document.createElement("meta");
    meta.name = "corvela-mode";
    meta.content = "cloud";
    document.head.append(meta);
  }
}

function goTo(address: string) {
  history.replaceState(null, "", address);
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  setCloud(true);
  goTo("/");
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("room id and key roles", () => {
  it.each([
    ["/r/abcdefghijkl", Room],
    ["/r/abcdefghijkl/", Room],
    ["/r/abcdefghijkl/output/main", Room],
    ["/r/0123456789az/remote", "0123456789az"],
    ["/r/ABCDEFGHIJKL/", null],
    ["/r/abcdefghijk/", null],
    ["/r/abcdefghijklm", null],
    ["/x/r/abcdefghijkl", null],
    ["/", null],
  ])("in cloud mode %s → %s", (path, expected) => {
    expect(roomIdFromPath(path)).toBe(expected);
  });

  it("there is never a room id outside cloud mode", () => {
    setCloud(false);
    expect(roomIdFromPath("/r/abcdefghijkl/remote")).toBeNull();
    goTo(`/r/${Room}#k=${ControlKey}`);
    expect(currentKey()).toBeNull();
  });

  it.each([
    ["c_x", "control"],
    ["r_x", "remote"],
    ["v_x", "view"],
    ["x_c", null],
    ["C_x", null],
    ["", null],
    [null, null],
  ])("keyRole(%j) = %j", (key, role) => {
    expect(keyRole(key)).toBe(role);
  });
});

describe("saved rooms", () => {
  it("saving a known room moves it to the front and keeps the keys not given", () => {
    vi.useFakeTimers();
    vi.setSystemTime(1000);
    saveRoom("aaaaaaaaaaaa", "Premier", { control: "c_1", remote: "r_1" });
    vi.setSystemTime(2000);
    saveRoom("bbbbbbbbbbbb", "Second", { control: "c_2" });
    expect(savedRooms().map((r) => r.id)).toEqual(["bbbbbbbbbbbb", "aaaaaaaaaaaa"]);
    vi.setSystemTime(3000);
    saveRoom("aaaaaaaaaaaa", "Renommé", { remote: "r_new", view: "v_new" });
    expect(savedRooms()).toEqual([
      { id: "aaaaaaaaaaaa", name: "Renommé", keys: { control: "c_1", remote: "r_new", view: "v_new" }, savedAt: 3000 },
      { id: "bbbbbbbbbbbb", name: "Second", keys: { control: "c_2" }, savedAt: 2000 },
    ]);
    forgetRoom("aaaaaaaaaaaa");
    expect(savedRooms().map((r) => r.id)).toEqual(["bbbbbbbbbbbb"]);
    expect(savedKeys("aaaaaaaaaaaa")).toEqual({});
  });

  it.each(["not json", "{\"id\":1}", "null", "[1, null, {\"name\":\"x\"}]"])("a stored value %j counts as no rooms", (raw) => {
    localStorage.setItem("corvela.rooms", raw);
    expect(savedRooms()).toEqual([]);
    saveRoom(Room, "", { control: "c_x" });
    expect(savedRooms()).toHaveLength(1);
  });

  it("a failing storage write is ignored", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    try {
      expect(() => saveRoom(Room, "x", {})).not.toThrow();
      goTo(`/r/${Room}#k=${ControlKey}`);
      expect(currentKey()).toBe(ControlKey);
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe("currentKey", () => {
  it("a control link in a new browser saves the room with an empty name", () => {
    goTo(`/r/${Room}/#k=${ControlKey}`);
    expect(currentKey()).toBe(ControlKey);
    expect(savedRooms()).toMatchObject([{ id: Room, name: "", keys: { control: ControlKey } }]);
    expect(JSON.parse(sessionStorage.getItem(`corvela.key.${Room}`)!)).toBe(ControlKey);
  });

  it("a remote link is kept for the tab only and wins over the saved control key", () => {
    saveRoom(Room, "Église", { control: ControlKey });
    const before = localStorage.getItem("corvela.rooms");
    goTo(`/r/${Room}/remote#k=r_remotekey`);
    expect(currentKey()).toBe("r_remotekey");
    expect(localStorage.getItem("corvela.rooms")).toBe(before);
    goTo(`/r/${Room}/remote`);
    expect(currentKey()).toBe("r_remotekey");
    sessionStorage.clear();
    expect(currentKey()).toBe(ControlKey);
  });

  it("ignores a fragment key without a known prefix and a tab key that does not parse", () => {
    saveRoom(Room, "", { control: ControlKey });
    sessionStorage.setItem(`corvela.key.${Room}`, "{broken");
    goTo(`/r/${Room}#k=zz_unknown`);
    expect(currentKey()).toBe(ControlKey);
    forgetRoom(Room);
    expect(currentKey()).toBeNull();
  });
});

describe("deriveKey", () => {
  it("uses the label of the shared vector file", () => {
    expect(RoomKeyLabel).toBe(vectors.label);
  });

  it.each(vectors.vectors.map((v) => [v.controlKey, v.role, v.gen, v.key] as const))("%s %s gen %i", async (controlKey, role, gen, key) => {
    const derived = await deriveKey(controlKey, role, gen);
    expect(derived).toBe(key);
    expect(derived).toMatch(new RegExp(`^${role[0]}_[A-Za-z0-9_-]{32}$`));
  });
});

function jsonResponse(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

describe("room calls", () => {
  it("links and requests carry the room and the right key", () => {
    goTo(`/r/${Room}/#k=${ControlKey}`);
    saveRoom(Room, "", { view: "v_view" });
    const origin = location.origin;
    expect(roomLink("control", "/")).toBe(`${origin}/r/${Room}/#k=${ControlKey}`);
    expect(roomLink("view", "/output/main")).toBe(`${origin}/r/${Room}/output/main#k=v_view`);
    expect(roomLink("remote", "/remote")).toBe(`${origin}/r/${Room}/remote`);
    expect(roomRequest("/info")).toEqual({ url: `${origin}/api/r/${Room}/info`, headers: { authorization: `Bearer ${ControlKey}` } });
    goTo(`/r/${Room}/`);
    sessionStorage.clear();
    forgetRoom(Room);
    expect(roomRequest("/info").headers).toEqual({});
  });

  it("refresh fills the name and the keys of the generation, gen 0 when missing", async () => {
    goTo(`/r/${Room}/#k=${ControlKey}`);
    const fetchMock = vi.fn(async () => jsonResponse(200, { name: "Église de Lyon" }));
    vi.stubGlobal("fetch", fetchMock);
    expect(await refreshRoomKeys()).toBe("Église de Lyon");
    expect(fetchMock).toHaveBeenCalledWith(`${location.origin}/api/r/${Room}/info`, { headers: { authorization: `Bearer ${ControlKey}` } });
    const gen0 = vectors.vectors.filter((v) => v.controlKey === ControlKey && v.gen === 0);
    expect(savedRooms()[0]).toMatchObject({
      name: "Église de Lyon",
      keys: { control: ControlKey, remote: gen0.find((v) => v.role === "remote")!.key, view: gen0.find((v) => v.role === "view")!.key },
    });
    fetchMock.mockImplementation(async () => jsonResponse(200, { name: "Église de Lyon", gen: 42 }));
    await refreshRoomKeys();
    const keys = savedKeys(Room);
    expect(keys.control).toBe(ControlKey);
    expect(keys.remote).toBe(vectors.vectors.find((v) => v.controlKey === ControlKey && v.gen === 42 && v.role === "remote")!.key);
  });

  it("refresh does nothing without a control key, on a failed answer or a network failure", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(500, {}));
    vi.stubGlobal("fetch", fetchMock);
    goTo(`/r/${Room}/remote#k=r_remote`);
    expect(await refreshRoomKeys()).toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
    goTo(`/r/${Room}/#k=${ControlKey}`);
    expect(await refreshRoomKeys()).toBeNull();
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    expect(await refreshRoomKeys()).toBeNull();
    expect(savedKeys(Room)).toEqual({ control: ControlKey });
  });

  it("refresh does nothing without Web Crypto", async () => {
    goTo(`/r/${Room}/#k=${ControlKey}`);
    const fetchMock = vi.fn(async () => jsonResponse(200, { name: "x", gen: 1 }));
    vi.stubGlobal("fetch", fetchMock);
    vi.stubGlobal("crypto", {});
    expect(await refreshRoomKeys()).toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(savedKeys(Room)).toEqual({ control: ControlKey });
  });

  it("createRoom saves the new room and fails with French messages", async () => {
    const fetchMock = vi.fn(async () => jsonResponse(200, { id: Room, name: "Ma salle", keys: { control: "c_a", remote: "r_b", view: "v_c" } }));
    vi.stubGlobal("fetch", fetchMock);
    await expect(createRoom("Ma salle")).resolves.toEqual({ id: Room, name: "Ma salle", keys: { control: "c_a", remote: "r_b", view: "v_c" } });
    expect(fetchMock).toHaveBeenCalledWith(`${location.origin}/api/rooms`, expect.objectContaining({ method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ name: "Ma salle" }) }));
    expect(savedKeys(Room)).toEqual({ control: "c_a", remote: "r_b", view: "v_c" });

    fetchMock.mockResolvedValueOnce(jsonResponse(429, {}));
    await expect(createRoom("x")).rejects.toThrow("Trop d'espaces créés depuis cette connexion : réessayez dans une heure.");
    fetchMock.mockResolvedValueOnce(jsonResponse(503, {}));
    await expect(createRoom("x")).rejects.toThrow("Création impossible (503).");
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    await expect(createRoom("x")).rejects.toThrow("Failed to fetch");
  });

  it("rename and key change save their answers and keep the control key", async () => {
    goTo(`/r/${Room}/#k=${ControlKey}`);
    currentKey();
    const fetchMock = vi.fn(async (url: string) =>
      url.endsWith("/rename") ? jsonResponse(200, { name: "Nouveau nom" }) : jsonResponse(200, { keys: { remote: "r_2", view: "v_2", control: "c_evil" } }),
    );
    vi.stubGlobal("fetch", fetchMock);
    await expect(renameRoom("Nouveau nom")).resolves.toBe("Nouveau nom");
    await rotateRoomKeys();
    expect(savedRooms()[0]).toMatchObject({ name: "Nouveau nom", keys: { control: ControlKey, remote: "r_2", view: "v_2" } });
    expect(fetchMock).toHaveBeenLastCalledWith(`${location.origin}/api/r/${Room}/rotate`, expect.objectContaining({ method: "POST", body: "{}" }));
    fetchMock.mockResolvedValueOnce(jsonResponse(403, {}));
    await expect(renameRoom("x")).rejects.toThrow("Renommage impossible (403).");
    expect(savedRooms()[0].name).toBe("Nouveau nom");
  });
});
