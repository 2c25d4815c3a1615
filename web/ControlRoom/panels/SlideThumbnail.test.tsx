// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Background, Slide } from "../../content/model";
import { SlideThumbnail } from "./SlideThumbnail";

// The real frame draws nothing in jsdom (no layout width); these record what the thumbnail hands down.
const drawn = vi.hoisted(() => ({ slides: [] as { id: string; now: number; programAt: number }[], backgrounds: [] as unknown[] }));
vi.mock("../../render/PreviewFrame", () => ({ PreviewFrame: ({ children }: { children: unknown }) => children }));
vi.mock("../../render/SlideView", () => ({
  SlideView: ({ slide, now, programAt }: { slide: Slide; now: number; programAt: number }) => {
    drawn.slides.push({ id: slide.id, now, programAt });
    return null;
  },
}));
vi.mock("../../render/BackgroundView", () => ({
  BackgroundView: ({ background, still }: { background: Background; still?: boolean }) => {
    drawn.backgrounds.push({ background, still });
    return null;
  },
}));

const fallback: Background = { type: "preset", id: "aurora" };
const countdown: Slide = { id: "c", kind: "countdown", section: "countdown", label: "5:00", countdownSec: 300, text: { lines: [] } };

afterEach(() => {
  cleanup();
  drawn.slides.length = 0;
  drawn.backgrounds.length = 0;
});

describe("SlideThumbnail", () => {
  it.each([
    ["the fallback when the slide has none", countdown, fallback],
    ["the slide's own background", { ...countdown, background: { type: "color", color: "#123456" } } as Slide, { type: "color", color: "#123456" }],
  ])("draws a still picture at time 0 on %s", (_name, slide, background) => {
    render(<SlideThumbnail slide={slide} fallback={fallback} />);
    expect(drawn.backgrounds).toEqual([{ background, still: true }]);
    expect(drawn.slides).toEqual([{ id: "c", now: 0, programAt: 0 }]);
  });

  it("draws again only when the slide or the fallback changes, not for equal copies", () => {
    const { rerender } = render(<SlideThumbnail slide={countdown} fallback={fallback} />);
    rerender(<SlideThumbnail slide={{ ...countdown, text: { lines: [] } }} fallback={{ ...fallback }} />);
    expect(drawn.slides).toHaveLength(1);
    rerender(<SlideThumbnail slide={{ ...countdown, countdownSec: 600 }} fallback={fallback} />);
    expect(drawn.slides).toHaveLength(2);
    rerender(<SlideThumbnail slide={{ ...countdown, countdownSec: 600 }} fallback={{ type: "preset", id: "ember" }} />);
    expect(drawn.slides).toHaveLength(3);
  });
});
