// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PreviewFrame } from "./PreviewFrame";
import { ScreenFrame } from "./ScreenFrame";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("PreviewFrame", () => {
  it("draws nothing until measured, then scales the canvas to its width", () => {
    let report: ResizeObserverCallback = () => {};
    vi.stubGlobal(
      "ResizeObserver",
      class {
        constructor(callback: ResizeObserverCallback) {
          report = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    const { container } = render(
      <PreviewFrame>
        <span>contenu</span>
      </PreviewFrame>,
    );
    expect(container.querySelector(".slide-canvas")).toBeNull();
    expect(container.firstElementChild?.classList.contains("is-rounded")).toBe(true);

    act(() => report([{ contentRect: { width: 480 } } as ResizeObserverEntry], {} as ResizeObserver));
    expect(container.querySelector<HTMLElement>(".slide-canvas")?.style.transform).toBe("scale(0.25)");
  });
});

describe("ScreenFrame", () => {
  it("is placed before the first paint and follows window resizes", () => {
    vi.stubGlobal("innerWidth", 1000);
    vi.stubGlobal("innerHeight", 1000);
    const { container } = render(
      <ScreenFrame transparent>
        <span />
      </ScreenFrame>,
    );
    const canvas = () => container.querySelector<HTMLElement>(".slide-canvas")!.style.transform;
    expect(canvas()).toBe(`translate(0px, 218.75px) scale(${1000 / 1920})`);
    expect(container.firstElementChild?.classList.contains("is-transparent")).toBe(true);

    vi.stubGlobal("innerWidth", 3840);
    vi.stubGlobal("innerHeight", 1080);
    act(() => void window.dispatchEvent(new Event("resize")));
    expect(canvas()).toBe("translate(960px, 0px) scale(1)");
  });
});
