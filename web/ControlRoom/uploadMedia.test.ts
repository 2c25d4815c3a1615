// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { MediaAsset } from "../content/model";
import { UploadNotices, uploadMedia, uploadTarget, type UploadAnswer, type UploadTransport } from "./uploadMedia";

type Reply = UploadAnswer | "unreachable";

const file = (name: string, type: string) => new File([new Uint8Array([1, 2, 3, 4])], name, { type });
const accepted = (url: string): UploadAnswer => ({ status: 200, body: JSON.stringify({ url, size: 4 }) });

/** A server that answers each request with the next reply, and the store calls seen. */
function harness(replies: Reply[], addMedia: (asset: MediaAsset) => Promise<void> = async () => {}) {
  const sent: { url: string; headers: Record<string, string>; body: Blob }[] = [];
  const recorded: MediaAsset[] = [];
  const notices: { text: string; tone: string }[] = [];
  const progress: [number, number][] = [];
  const transport: UploadTransport = async (target, body, onProgress) => {
    sent.push({ ...target, body });
    onProgress(body.size);
    const reply = replies[sent.length - 1];
    if (reply === "unreachable") throw new TypeError("Failed to fetch");
    return reply;
  };
  let ids = 0;
  let clock = 1000;
  const deps = {
    transport,
    target: () => ({ url: "http://127.0.0.1:8080/api/media", headers: {} }),
    addMedia: async (asset: MediaAsset) => {
      await addMedia(asset);
      recorded.push(asset);
    },
    notify: (text: string, tone: string) => notices.push({ text, tone }),
    now: () => clock++,
    newId: () => `id${++ids}`,
    onProgress: (index: number, bytes: number) => progress.push([index, bytes]),
  };
  return { deps, sent, recorded, notices, progress };
}

describe("uploadMedia", () => {
  it("records the first and third file when the second is too large", async () => {
    const files = [file("a.png", "image/png"), file("boucle.mp4", "video/mp4"), file("c.webm", "video/webm")];
    const t = harness([accepted("/media/a.png"), { status: 413, body: '{"error":"Fichier trop lourd"}' }, accepted("/media/c.webm")]);
    expect(await uploadMedia(files, t.deps)).toBe(2);
    expect(t.sent.map((request) => request.body)).toEqual(files);
    expect(t.recorded).toEqual([
      { id: "id1", name: "a.png", url: "/media/a.png", type: "image", createdAt: 1000 },
      { id: "id2", name: "c.webm", url: "/media/c.webm", type: "video", createdAt: 1001 },
    ]);
    expect(t.notices).toEqual([{ text: "boucle.mp4 : trop lourd (en cloud : 95 Mo par fichier, 500 Mo par espace)", tone: "warn" }]);
    expect(t.progress).toEqual([
      [0, 4],
      [1, 4],
      [2, 4],
    ]);
  });

  it("stops at the first file when the server cannot be reached", async () => {
    const t = harness(["unreachable", accepted("/media/b.png")]);
    expect(await uploadMedia([file("a.png", "image/png"), file("b.png", "image/png")], t.deps)).toBe(0);
    expect(t.sent).toHaveLength(1);
    expect(t.recorded).toEqual([]);
    expect(t.notices).toEqual([{ text: "Serveur local injoignable : les médias sont partagés par le serveur Corvela.", tone: "warn" }]);
  });

  it("sends a file with an empty media type as it is and records it as an image", async () => {
    const untyped = file("sans-type", "");
    const t = harness([accepted("/media/x.png")]);
    await uploadMedia([untyped], t.deps);
    // The body is the file itself: nothing read into memory, and its (empty) type is what goes out.
    expect(t.sent[0].body).toBe(untyped);
    expect(t.sent[0].body.type).toBe("");
    expect(t.recorded.map((asset) => asset.type)).toEqual(["image"]);
  });

  it.each([
    ["an unsupported type", { status: 415, body: "" }, "x.gif : format non pris en charge (PNG, JPG, WebP, GIF, MP4, WebM, MOV)"],
    ["another status", { status: 500, body: "" }, "x.gif : envoi impossible (500)"],
    ["a redirect", { status: 302, body: "" }, "x.gif : envoi impossible (302)"],
  ])("names the file for %s and goes on with the next", async (_case, refusal, text) => {
    const t = harness([refusal, accepted("/media/y.png")]);
    expect(await uploadMedia([file("x.gif", "image/gif"), file("y.png", "image/png")], t.deps)).toBe(1);
    expect(t.notices.map((notice) => notice.text)).toEqual([text]);
    expect(t.recorded.map((asset) => asset.name)).toEqual(["y.png"]);
  });

  it.each([
    ["an answer that is not JSON", () => harness([accepted("/media/a.png"), { status: 200, body: "<html>" }, accepted("/media/c.png")])],
    ["an answer without url", () => harness([accepted("/media/a.png"), { status: 201, body: '{"id":"x"}' }, accepted("/media/c.png")])],
    [
      "a store that refuses the write",
      () =>
        harness([accepted("/media/a.png"), accepted("/media/b.png"), accepted("/media/c.png")], async (asset) => {
          if (asset.name === "b.png") throw new Error("quota");
        }),
    ],
  ])("stops the batch on %s, keeping the records made before", async (_case, make) => {
    const t = make();
    const files = [file("a.png", "image/png"), file("b.png", "image/png"), file("c.png", "image/png")];
    expect(await uploadMedia(files, t.deps)).toBe(1);
    expect(t.sent).toHaveLength(2);
    expect(t.recorded.map((asset) => asset.name)).toEqual(["a.png"]);
    expect(t.notices.map((notice) => notice.text)).toEqual([UploadNotices.unreachable]);
  });

  it("does nothing without files", async () => {
    const t = harness([]);
    expect(await uploadMedia([], t.deps)).toBe(0);
    expect(t.sent).toEqual([]);
    expect(t.notices).toEqual([]);
  });
});

describe("uploadTarget", () => {
  const cloudMeta = () => document.head.querySelector('meta[name="corvela-mode"]');
  afterEach(() => {
    cloudMeta()?.remove();
    sessionStorage.clear();
    localStorage.clear();
    history.replaceState(null, "", "/");
  });

  it.each([
    ["the page's own server", false, "/", { url: `${location.origin}/api/media`, headers: {} }],
    ["the server named by the address", false, "/?server=http://192.168.1.20:8080", { url: "http://192.168.1.20:8080/api/media", headers: {} }],
    ["a room with its control key", true, "/r/abcdefghijkl/#k=c_Qm9vdHN0cmFwLWNvbnRyb2wta2V5LTAx", { url: `${location.origin}/api/r/abcdefghijkl/media`, headers: { authorization: "Bearer c_Qm9vdHN0cmFwLWNvbnRyb2wta2V5LTAx" } }],
    ["a room without a key", true, "/r/abcdefghijkl/", { url: `${location.origin}/api/r/abcdefghijkl/media`, headers: {} }],
  ])("%s", (_case, cloud, address, target) => {
    if (cloud) {
      const meta = document.createElement("meta");
      meta.name = "corvela-mode";
      meta.content = "cloud";
      document.head.append(meta);
    }
    history.replaceState(null, "", address);
    expect(uploadTarget()).toEqual(target);
  });
});
