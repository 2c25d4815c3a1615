import { describe, expect, it, vi } from "vitest";
import { OutputKinds } from "./outputKinds";
import { pagePath, routeFor, type PageRoute, type RouteContext } from "./routing";

const Room = "abcdefghijkl";
const local: RouteContext = { cloud: false, roomId: null, phoneShell: false, key: () => null };
const control: PageRoute = { page: "control" };
const output = (kind: string) => ({ page: "output", kind }) as PageRoute;
const denied: PageRoute = { page: "cloud-home", denied: true };
const home: PageRoute = { page: "cloud-home", denied: false };

describe("page path", () => {
  it.each([
    ["/", null, "/"],
    ["//", null, "/"],
    ["/output/stream///", null, "/output/stream"],
    [`/r/${Room}`, Room, "/"],
    [`/r/${Room}/`, Room, "/"],
    [`/r/${Room}/output/main`, Room, "/output/main"],
  ])("%s (room %s) → %s", (path, room, expected) => {
    expect(pagePath(path, room)).toBe(expected);
  });
});

describe("route on the desktop and the local network", () => {
  it.each([
    ["/", control],
    ["//", control],
    ["/output/main", output("main")],
    ["/output/stream/", output("stream")],
    ["/output/lower-third", output("lower-third")],
    ["/output/chroma", output("chroma")],
    ["/output/stage", output("stage")],
    ["/stage", output("stage")],
    ["/stage/", output("stage")],
    ["/remote", { page: "remote" }],
    ["/output/Main", control],
    ["/output/unknown", control],
    ["/output/main/extra", control],
    ["/output/", control],
    ["/r/abcdefghijkl/remote", control],
    ["/anything/else", control],
  ] as [string, PageRoute][])("%s", (path, expected) => {
    expect(routeFor(path, local)).toEqual(expected);
  });

  it("every output kind has its page", () => {
    expect(OutputKinds).toEqual(["main", "stream", "lower-third", "chroma", "stage"]);
    for (const kind of OutputKinds) expect(routeFor(`/output/${kind}`, local)).toEqual(output(kind));
  });
});

describe("route in the phone shell", () => {
  const phone = { ...local, phoneShell: true };
  it.each([
    ["/", { page: "remote" }],
    ["/settings", { page: "remote" }],
    ["/output/Main", { page: "remote" }],
    ["/output/main", output("main")],
    ["/stage", output("stage")],
  ] as [string, PageRoute][])("%s", (path, expected) => {
    expect(routeFor(path, phone)).toEqual(expected);
  });
});

describe("route in cloud mode", () => {
  const room = (key: string | null): RouteContext => ({ cloud: true, roomId: Room, phoneShell: false, key: () => key });

  it.each([
    ["no room id", { cloud: true, roomId: null, phoneShell: false, key: () => "c_x" }, "/", home],
    ["a room with its control key", room("c_x"), `/r/${Room}/`, control],
    ["a room with a view key", room("v_x"), `/r/${Room}`, denied],
    ["a room with a remote key", room("r_x"), `/r/${Room}/`, denied],
    ["a room with no key", room(null), `/r/${Room}/`, denied],
    ["an output with a view key", room("v_x"), `/r/${Room}/output/main`, output("main")],
    ["the remote with a remote key", room("r_x"), `/r/${Room}/remote`, { page: "remote" }],
    ["an unknown kind with a view key", room("v_x"), `/r/${Room}/output/Main`, denied],
  ] as [string, RouteContext, string, PageRoute][])("%s", (_name, context, path, expected) => {
    expect(routeFor(path, context)).toEqual(expected);
  });

  it("reads the key only when the earlier rules did not decide", () => {
    const key = vi.fn(() => "v_x");
    routeFor(`/r/${Room}/output/main`, { ...room(null), key });
    expect(key).not.toHaveBeenCalled();
    routeFor(`/r/${Room}/`, { ...room(null), key });
    expect(key).toHaveBeenCalledOnce();
  });
});
