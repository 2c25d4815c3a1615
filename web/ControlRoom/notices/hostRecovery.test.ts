import { describe, expect, it, vi } from "vitest";
import { announceHostRecovery, hostRecoveryNotice, RecoveryTexts } from "./hostRecovery";

/** A host bridge that answers page.recovery with `answer`, or fails with it when it is an Error. */
function hostAnswering(answer: unknown) {
  return {
    invoke: vi.fn(async (method: string) => {
      if (method !== "page.recovery") throw new Error(`unknown method: ${method}`);
      if (answer instanceof Error) throw answer;
      return answer;
    }),
  };
}

describe("hostRecoveryNotice", () => {
  it.each([
    ["a crash", { restarted: true, reason: "crashed" }, RecoveryTexts.stopped],
    ["the memory limit", { restarted: true, reason: "memory" }, RecoveryTexts.stopped],
    ["a page that hung", { restarted: true, reason: "hung" }, RecoveryTexts.hung],
    ["an ordinary load", { restarted: false, reason: null }, null],
    ["an answer of another shape", { restarted: "yes" }, null],
    ["a host without the method", new Error("unknown method: page.recovery"), null],
  ])("after %s", async (_case, answer, notice) => {
    expect(await hostRecoveryNotice(hostAnswering(answer))).toBe(notice);
  });

  it("is null outside the host", async () => {
    expect(await hostRecoveryNotice(undefined)).toBeNull();
    expect(await hostRecoveryNotice({})).toBeNull();
  });
});

describe("announceHostRecovery", () => {
  it("asks at once but tells the operator only once the control room is ready", async () => {
    const host = hostAnswering({ restarted: true, reason: "crashed" });
    const notify = vi.fn();
    let ready!: () => void;
    const announced = announceHostRecovery(host, new Promise<void>((resolve) => (ready = resolve)), notify);
    await Promise.resolve();
    expect(host.invoke).toHaveBeenCalledWith("page.recovery");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(notify).not.toHaveBeenCalled();
    ready();
    await announced;
    expect(notify).toHaveBeenCalledExactlyOnceWith(RecoveryTexts.stopped, "warn");
  });

  it("still tells the operator when the start failed", async () => {
    const notify = vi.fn();
    await announceHostRecovery(hostAnswering({ restarted: true, reason: "hung" }), Promise.reject(new Error("db")), notify);
    expect(notify).toHaveBeenCalledExactlyOnceWith(RecoveryTexts.hung, "warn");
  });
});
