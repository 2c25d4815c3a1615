// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { saveRoom } from "../live/rooms";
import { lanAddresses, outputUrl, stageLayoutUrl, thisComputerBase } from "./outputAddresses";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete window.corvelaHost;
  document.head.querySelector('meta[name="corvela-mode"]')?.remove();
  localStorage.clear();
});

/** The page's own address, as the browser reports it. */
function pageAt(address: string) {
  vi.stubGlobal("location", new URL(address));
}

function cloudRoom(keys: { remote?: string; view?: string }) {
  const meta = document.createElement("meta");
  meta.name = "corvela-mode";
  meta.content = "cloud";
  document.head.append(meta);
  pageAt("https://corvela.example/r/abcdefghijkl/");
  saveRoom("abcdefghijkl", "Église", { control: "c_control", ...keys });
}

function serverAnswers(answer: () => Promise<Response>) {
  const fetch = vi.fn(answer);
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

const info = (body: unknown, status = 200) => () => Promise.resolve(new Response(JSON.stringify(body), { status }));

describe("outputUrl", () => {
  it("puts the path on the given base, by default the page's server", () => {
    pageAt("http://192.168.1.20:8080/");
    expect(outputUrl("remote", "http://10.0.0.5:8080")).toBe("http://10.0.0.5:8080/remote");
    expect(outputUrl("lower-third", "http://10.0.0.5:8080")).toBe("http://10.0.0.5:8080/output/lower-third");
    expect(outputUrl("main")).toBe("http://192.168.1.20:8080/output/main");
  });

  it("in a hosted room gives the room's link with the remote key for the remote and the view key for outputs, whatever the base", () => {
    cloudRoom({ remote: "r_remote", view: "v_view" });
    expect(outputUrl("remote", "http://10.0.0.5:8080")).toBe("https://corvela.example/r/abcdefghijkl/remote#k=r_remote");
    expect(outputUrl("stage", "http://10.0.0.5:8080")).toBe("https://corvela.example/r/abcdefghijkl/output/stage#k=v_view");
    expect(outputUrl("chroma")).toBe("https://corvela.example/r/abcdefghijkl/output/chroma#k=v_view");
  });

  it("in a hosted room without a saved key carries no key", () => {
    cloudRoom({});
    expect(outputUrl("remote")).toBe("https://corvela.example/r/abcdefghijkl/remote");
  });
});

describe("stageLayoutUrl", () => {
  it.each([
    ["paroles", "http://10.0.0.5:8080/output/stage"],
    ["musiciens", "http://10.0.0.5:8080/output/stage?layout=musiciens"],
    ["orateur", "http://10.0.0.5:8080/output/stage?layout=orateur"],
  ] as const)("%s on the given base", (layout, address) => {
    pageAt("http://192.168.1.20:8080/");
    expect(stageLayoutUrl(layout, "http://10.0.0.5:8080")).toBe(address);
  });

  it("in a hosted room keeps the view key after the query, where the page reads it", () => {
    cloudRoom({ view: "v_view" });
    const address = stageLayoutUrl("musiciens", "http://10.0.0.5:8080");
    expect(address).toBe("https://corvela.example/r/abcdefghijkl/output/stage?layout=musiciens#k=v_view");
    const url = new URL(address);
    expect(url.searchParams.get("layout")).toBe("musiciens");
    expect(new URLSearchParams(url.hash.slice(1)).get("k")).toBe("v_view");
  });
});

describe("thisComputerBase", () => {
  it.each([
    ["corvela://localhost/index.html", "http://127.0.0.1:8080"],
    ["http://192.168.1.20:8080/", "http://192.168.1.20:8080"],
    // A browser on another port: the streaming software reaches the pages where this one did.
    ["http://127.0.0.1:3000/", "http://127.0.0.1:3000"],
    ["http://localhost:5173/", "http://localhost:5173"],
  ])("from %s: %s", (page, base) => {
    pageAt(page);
    expect(thisComputerBase()).toBe(base);
  });
});

describe("lanAddresses", () => {
  const twoAddresses = { addresses: ["192.168.1.20", "10.0.0.5"], port: 8080 };

  it.each([
    ["the desktop asks its local server and uses the port it reports", "corvela://localhost/index.html", true, { ...twoAddresses, port: 8080 }, "http://127.0.0.1:8080/api/info", ["http://192.168.1.20:8080", "http://10.0.0.5:8080"]],
    ["a plain browser with an explicit port keeps its own port", "http://192.168.1.20:3000/", false, twoAddresses, "http://192.168.1.20:3000/api/info", ["http://192.168.1.20:3000", "http://10.0.0.5:3000"]],
    ["a plain browser without a port takes the server's", "http://corvela.local/", false, twoAddresses, "http://corvela.local/api/info", ["http://192.168.1.20:8080", "http://10.0.0.5:8080"]],
    ["a given server's explicit port comes before the reported one", "http://corvela.local/?server=http://10.0.0.5:9000", false, twoAddresses, "http://10.0.0.5:9000/api/info", ["http://192.168.1.20:9000", "http://10.0.0.5:9000"]],
    ["a page over https gives https addresses, on its own port", "https://regie.local:8443/", false, { ...twoAddresses, port: 8443 }, "https://regie.local:8443/api/info", ["https://192.168.1.20:8443", "https://10.0.0.5:8443"]],
    ["https on its default port takes the server's", "https://regie.local/", false, { ...twoAddresses, port: 443 }, "https://regie.local/api/info", ["https://192.168.1.20:443", "https://10.0.0.5:443"]],
    ["one address gives one entry", "corvela://localhost/index.html", true, { addresses: ["192.168.1.20"], port: 8080 }, "http://127.0.0.1:8080/api/info", ["http://192.168.1.20:8080"]],
  ])("%s", async (_case, page, desktop, answer, asked, expected) => {
    pageAt(page);
    if (desktop) window.corvelaHost = { invoke: () => Promise.resolve(null) };
    const fetch = serverAnswers(info(answer));
    await expect(lanAddresses()).resolves.toEqual(expected);
    expect(fetch).toHaveBeenCalledWith(asked);
  });

  const desktop = "corvela://localhost/index.html";
  // null: the server could not be asked; empty: it answered, and knows no address.
  it.each([
    ["no server", desktop, () => Promise.reject(new TypeError("Failed to fetch")), null],
    ["an error status", desktop, info(twoAddresses, 500), null],
    ["a body that is not JSON", desktop, () => Promise.resolve(new Response("<html>", { status: 200 })), null],
    ["an answer without addresses", desktop, info({ port: 8080 }), []],
    ["no network address", desktop, info({ addresses: [], port: 8080 }), []],
    // Neither the page nor its server address carries a port, so only the answer could.
    ["no port anywhere", "http://corvela.local/", info({ addresses: ["192.168.1.20"] }), []],
  ])("%s gives %j", async (_case, page, answer, expected) => {
    pageAt(page);
    if (page === desktop) window.corvelaHost = { invoke: () => Promise.resolve(null) };
    serverAnswers(answer);
    await expect(lanAddresses()).resolves.toEqual(expected);
  });

  it("in a hosted room is the page's origin alone, without asking", async () => {
    cloudRoom({});
    const fetch = serverAnswers(info(twoAddresses));
    await expect(lanAddresses()).resolves.toEqual(["https://corvela.example"]);
    expect(fetch).not.toHaveBeenCalled();
  });
});
