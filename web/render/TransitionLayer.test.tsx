// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mixPose, TransitionLayer } from "./TransitionLayer";

// jsdom has no Element.animate: the layer keeps a leaving content for its exit's time.
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const layer = (identity: string, text: string, transition = "fade") => (
  <TransitionLayer identity={identity} transition={transition}>
    <p>{text}</p>
  </TransitionLayer>
);
const shown = (root: HTMLElement) => [...root.querySelectorAll<HTMLElement>("[data-identity]")].map((node) => `${node.dataset.identity}:${node.textContent}`);

describe("TransitionLayer", () => {
  it("keeps the leaving content beside the entering one until its exit ends, and updates in place", () => {
    const { container, rerender } = render(layer("a", "un"));
    rerender(layer("b", "deux"));
    expect(shown(container)).toEqual(["a:un", "b:deux"]);
    rerender(layer("b", "deux, corrigé"));
    expect(shown(container)).toEqual(["a:un", "b:deux, corrigé"]);
    act(() => vi.advanceTimersByTime(600));
    expect(shown(container)).toEqual(["b:deux, corrigé"]);
  });

  it("content that comes back while leaving stays, with its new text, and the other leaves", () => {
    const { container, rerender } = render(layer("a", "un"));
    rerender(layer("b", "deux"));
    act(() => vi.advanceTimersByTime(200));
    rerender(layer("a", "un bis"));
    expect(shown(container)).toEqual(["a:un bis", "b:deux"]);
    act(() => vi.advanceTimersByTime(600));
    expect(shown(container)).toEqual(["a:un bis"]);
  });

  it("a cut drops the leaving content on the next turn, and the entering one has its shown pose", () => {
    const { container, rerender } = render(layer("a", "un", "cut"));
    rerender(layer("b", "deux", "cut"));
    act(() => vi.advanceTimersByTime(0));
    expect(shown(container)).toEqual(["b:deux"]);
    expect(container.querySelector<HTMLElement>('[data-identity="b"]')?.style.opacity).toBe("1");
  });

  it("the leaving content plays the exit it was shown with", () => {
    const { container, rerender } = render(layer("a", "un", "slide"));
    rerender(layer("b", "deux", "cut"));
    const leaving = container.querySelector<HTMLElement>('[data-identity="a"]');
    expect(leaving?.style.transform).toBe("translateX(-120px)");
    act(() => vi.advanceTimersByTime(600));
    expect(shown(container)).toEqual(["b:deux"]);
  });
});

describe("mixPose", () => {
  it.each<[number | string, number | string, number, number | string]>([
    [0, 1, 0.25, 0.25],
    ["translateX(120px)", "translateX(0px)", 0.5, "translateX(60px)"],
    ["translateX(0px)", "translateX(-120px)", 0.25, "translateX(-30px)"],
    ["scale(1.06)", "scale(1)", 0.5, "scale(1.03)"],
    // Different functions cannot be mixed: the nearer one holds.
    ["scale(1)", "translateX(-120px)", 0.4, "scale(1)"],
    ["scale(1)", "translateX(-120px)", 0.6, "translateX(-120px)"],
  ])("%s → %s at %s is %s", (from, to, t, expected) => {
    expect(mixPose(from, to, t)).toBe(expected);
  });
});
