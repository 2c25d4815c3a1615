// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keepQueryServerBase, serverBase, storeServerBase } from "./serverBase";

beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, "", "/");
});

afterEach(() => {
  vi.restoreAllMocks();
  delete window.corvelaHost;
  delete window.corvelaPhone;
});

describe("serverBase", () => {
  it.each([
    ["?server=http://192.168.1.20:8080", "http://192.168.1.20:8080"],
    ["?server=https://corvela.example", "https://corvela.example"],
    ["?server=http://my_host-1.local", "http://my_host-1.local"],
  ])("takes %s; reading stores nothing, keeping it stores it", (search, expected) => {
    history.replaceState(null, "", "/remote" + search);
    expect(serverBase()).toBe(expected);
    expect(localStorage.getItem("corvela.server")).toBeNull();
    keepQueryServerBase();
    expect(localStorage.getItem("corvela.server")).toBe(expected);
  });

  it.each([
    "?server=http://192.168.1.20:8080/",
    "?server=http://host:8080/path",
    "?server=ftp://host",
    "?server=http://",
    "?server=http://host:",
    "?server=http://hôte",
    "?server=javascript:alert(1)",
  ])("refuses %s and stores nothing", (search) => {
    history.replaceState(null, "", "/remote" + search);
    expect(serverBase()).toBe(location.origin);
    keepQueryServerBase();
    expect(localStorage.getItem("corvela.server")).toBeNull();
  });

  it("uses the host's server in its windows and the stored address in the phone shell", () => {
    window.corvelaHost = {};
    expect(serverBase()).toBe("http://127.0.0.1:8080");
    delete window.corvelaHost;
    window.corvelaPhone = {};
    expect(serverBase()).toBe("");
    storeServerBase("http://10.0.0.5:8080///");
    expect(localStorage.getItem("corvela.server")).toBe("http://10.0.0.5:8080");
    expect(serverBase()).toBe("http://10.0.0.5:8080");
  });

  it("recognises the phone shell by its user-agent token", () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 CorvelaPhone/1.0");
    localStorage.setItem("corvela.server", "http://10.0.0.9:8080");
    expect(serverBase()).toBe("http://10.0.0.9:8080");
  });

  it("ignores storage failures", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    history.replaceState(null, "", "/?server=http://a.b:1");
    expect(serverBase()).toBe("http://a.b:1");
    expect(() => keepQueryServerBase()).not.toThrow();
    expect(() => storeServerBase("http://x")).not.toThrow();
    history.replaceState(null, "", "/");
    window.corvelaPhone = true;
    expect(serverBase()).toBe("");
  });
});
