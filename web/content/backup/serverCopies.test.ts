import { afterEach, describe, expect, it, vi } from "vitest";
import { ServerCopyMessages, listServerBackups, sendServerBackup, startDailyCopies, type Fetch } from "./serverCopies";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("daily copies", () => {
  const hour = 3_600_000;

  function run(sendResults: boolean[], files: (Uint8Array | null)[] = []) {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2027, 0, 5, 22, 30));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const sent: string[] = [];
    const stop = startDailyCopies({
      makeBackup: async () => (files.length > 0 ? (files.shift() ?? null) : new Uint8Array([1])),
      send: async () => {
        const ok = sendResults.shift() ?? true;
        if (!ok) throw new Error("injoignable");
        sent.push(new Date().toString().slice(4, 15));
      },
      now: () => new Date(),
      checkEveryMs: hour,
      setInterval: (f, ms) => setInterval(f, ms),
      clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
    });
    return { sent, stop };
  }

  it("sends one at start and one when the day changes, none more", async () => {
    const { sent, stop } = run([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toEqual(["Jan 05 2027"]);
    await vi.advanceTimersByTimeAsync(hour); // 23:30, the same day
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(hour); // 00:30, the next day
    expect(sent).toEqual(["Jan 05 2027", "Jan 06 2027"]);
    await vi.advanceTimersByTimeAsync(5 * hour);
    expect(sent).toHaveLength(2);
    stop();
    await vi.advanceTimersByTimeAsync(48 * hour);
    expect(sent).toHaveLength(2);
  });

  it("tries a failed copy again at the next look", async () => {
    const { sent, stop } = run([false, false]);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(hour);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(hour);
    expect(sent).toEqual(["Jan 06 2027"]);
    stop();
  });

  it("sends nothing while there is nothing worth a copy, then the day's first", async () => {
    const { sent, stop } = run([], [null, new Uint8Array([2])]);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(hour);
    expect(sent).toEqual(["Jan 05 2027"]);
    stop();
  });
});

describe("the server's list", () => {
  const answer = (status: number, body: unknown): Fetch => async () => new Response(JSON.stringify(body), { status });

  it("keeps well-formed entries, newest first", async () => {
    const list = await listServerBackups(
      "http://s",
      answer(200, { backups: [{ name: "corvela-2027-01-03.zip", date: "2027-01-03", size: 5 }, { name: 7 }, { name: "corvela-2027-01-04.zip", date: "2027-01-04", size: 9 }] }),
    );
    expect(list.map((entry) => entry.date)).toEqual(["2027-01-04", "2027-01-03"]);
  });

  it.each([
    ["a refusal", answer(403, {}), ServerCopyMessages.refused(403)],
    ["no server", (async () => Promise.reject(new TypeError("Failed to fetch"))) as Fetch, ServerCopyMessages.unreachable],
  ])("says %s in French", async (_name, fetchFn, message) => {
    await expect(listServerBackups("http://s", fetchFn)).rejects.toThrow(message);
  });

  it("posts the file as a zip to the backups address", async () => {
    const calls: [string, RequestInit | undefined][] = [];
    await sendServerBackup("http://s", new Uint8Array([80, 75]), async (url, init) => {
      calls.push([url, init]);
      return new Response("{}", { status: 200 });
    });
    expect(calls.map(([url, init]) => [url, init?.method, (init?.headers as Record<string, string>)["content-type"]])).toEqual([["http://s/api/backups", "POST", "application/zip"]]);
  });
});
