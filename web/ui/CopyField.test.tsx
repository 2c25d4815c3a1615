// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CopyField } from "./CopyField";

const link = "http://192.168.1.20:8080/remote";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(document, "execCommand");
});

function stubClipboard(writeText: (text: string) => Promise<void>) {
  vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
}

/** Records what the browser's copy command would have copied: the selected text area's value at that moment. */
function stubCopyCommand() {
  const copied: string[] = [];
  document.execCommand = vi.fn((command: string) => {
    const area = document.activeElement instanceof HTMLTextAreaElement ? document.activeElement : document.querySelector("textarea");
    if (command === "copy" && area && area.isConnected) copied.push(area.value.slice(area.selectionStart, area.selectionEnd));
    return true;
  });
  return copied;
}

async function clickCopy() {
  await act(async () => {
    fireEvent.click(screen.getByTestId("copy-button"));
  });
}

describe("CopyField", () => {
  it("copies through a hidden text area when the clipboard refuses, then removes it", async () => {
    stubClipboard(() => Promise.reject(new DOMException("denied", "NotAllowedError")));
    const copied = stubCopyCommand();
    render(<CopyField text={link} />);
    await clickCopy();
    expect(copied).toEqual([link]);
    expect(document.querySelector("textarea")).toBeNull();
    expect(screen.getByTestId("copy-button").textContent).toBe("Copié");
  });

  it("uses the text area too when the page has no clipboard interface", async () => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: undefined });
    const copied = stubCopyCommand();
    render(<CopyField text={link} />);
    await clickCopy();
    expect(copied).toEqual([link]);
  });

  it("writes to the clipboard when it can, and shows Copié for 1500 ms", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    stubClipboard(writeText);
    const copied = stubCopyCommand();
    render(<CopyField text={link} />);
    await clickCopy();
    expect(writeText).toHaveBeenCalledWith(link);
    expect(copied).toEqual([]);
    act(() => vi.advanceTimersByTime(1499));
    expect(screen.getByTestId("copy-button").textContent).toBe("Copié");
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByTestId("copy-button").textContent).toBe("Copier");
  });
});
