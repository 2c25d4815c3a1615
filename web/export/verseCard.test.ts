import { describe, expect, it } from "vitest";
import { demoBibles } from "../content/bible/demoBibles";
import { getVerses, joinVerses, parseReference } from "../content/bible/scripture";
import type { BibleVersion } from "../content/model";
import { cardFileName, cardGeometry, cardTextLayout, fitCanvasText, roundedRectPath, wrapCanvasText, type CardFormat } from "./verseCard";

/** Every character is half as wide as the font size: at "20px", 10 px a character. */
function fakeContext() {
  const context = {
    font: "10px x",
    fonts: [] as string[],
    measureText(text: string) {
      const size = Number(/(\d+)px/.exec(context.font)?.[1] ?? 10);
      return { width: (text.length * size) / 2 } as TextMetrics;
    },
  };
  return context;
}

describe("wrapCanvasText", () => {
  it.each([
    ["un deux trois", 40, ["un deux", "trois"]],
    ["un deux trois", 65, ["un deux trois"]],
    ["  un \n\t deux  ", 1000, ["un deux"]],
    ["anticonstitutionnellement est long", 50, ["anticonstitutionnellement", "est long"]],
    ["a anticonstitutionnellement b", 50, ["a", "anticonstitutionnellement", "b"]],
    ["", 100, []],
  ])("%j in %i px", (text, width, lines) => expect(wrapCanvasText(fakeContext(), text, width)).toEqual(lines));
});

describe("fitCanvasText", () => {
  const font = (size: number) => `500 ${size}px serif`;
  it("keeps a short verse at the start size", () => {
    for (const start of [70, 76]) expect(fitCanvasText(fakeContext(), "Jésus pleura.", font, 864, 600, start, 30, 1.32)).toEqual({ size: start, lines: ["Jésus pleura."] });
  });

  it("steps down by 2 until the lines fit", () => {
    // Two lines down to 56 px: 2 × 70 × 1.3 = 182 > 150 at the start, 2 × 56 × 1.3 = 145.6 ≤ 150.
    const context = fakeContext();
    const text = "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd";
    const fitted = fitCanvasText(context, text, font, 700, 150, 70, 30, 1.3);
    expect(fitted.size).toBe(56);
    expect(fitted.lines).toHaveLength(2);
    expect(context.font).toBe("500 56px serif");
  });

  it("stops at the floor and lets a long passage run past the area", () => {
    const context = fakeContext();
    const long = "mot ".repeat(400);
    const fitted = fitCanvasText(context, long, font, 864, 600, 70, 30, 1.32);
    expect(fitted.size).toBe(30);
    expect(fitted.lines.length * 30 * 1.32).toBeGreaterThan(600);
    expect(context.font).toBe("500 30px serif");
  });

  it("reaches an odd gap's floor only through the fallback", () => {
    const tried: number[] = [];
    const context = fakeContext();
    fitCanvasText(context, "mot ".repeat(400), (size) => (tried.push(size), font(size)), 864, 10, 70, 31, 1.32);
    expect(tried.slice(-3)).toEqual([34, 32, 31]);
  });
});

describe("cardGeometry", () => {
  // a, textWidth, s, top, area, quote size and position, v, footer size and baseline, bar position.
  const table: [CardFormat, number[]][] = [
    ["square", [108, 864, 108, 118.8, 788.4, 324, 75.6, -10.8, 37, 26, 1080 - 64.8, 812, 1080 - 72.8, 70]],
    ["story", [108, 864, 192, 307.2, 1356, 324, 75.6, 177.6, 37, 26, 1920 - 115.2, 812, 1920 - 123.2, 70]],
    ["landscape", [108, 1704, 108, 118.8, 788.4, 324, 75.6, -10.8, 37, 26, 1080 - 64.8, 1652, 1080 - 72.8, 76]],
  ];
  it.each(table)("%s", (format, expected) => {
    const g = cardGeometry(format);
    const got = [g.a, g.textWidth, g.s, g.top, g.area, g.quoteSize, g.quoteX, g.quoteY, g.v, g.footerSize, g.footerY, g.barX, g.barY, g.mainStart];
    got.forEach((value, index) => expect(value).toBeCloseTo(expected[index], 9));
  });
});

describe("cardTextLayout", () => {
  const [lsg, kjv] = demoBibles;
  // About 420 characters in each version: long for a card.
  const passage = (version: BibleVersion) => joinVerses(getVerses(version, parseReference("Jn 3:16-18")!));
  it.each<[string, CardFormat, boolean]>([
    ["one version, square", "square", false],
    ["LSG + KJV, square", "square", true],
    ["LSG + KJV, story", "story", true],
    ["LSG + KJV, landscape", "landscape", true],
  ])("%s: the reference line ends above the brand line", (_, format, bilingual) => {
    const g = cardGeometry(format);
    const layout = cardTextLayout(fakeContext(), g, passage(lsg), bilingual ? passage(kjv) : undefined);
    expect(layout.second !== undefined).toBe(bilingual);
    expect(layout.referenceY + g.v).toBeLessThanOrEqual(g.footerY - g.footerSize);
  });
});

describe("roundedRectPath", () => {
  it("draws four sides joined by arcs of the radius, and closes", () => {
    const calls: string[] = [];
    const record = (name: string) => (...args: number[]) => calls.push(`${name} ${args.join(",")}`);
    roundedRectPath({ beginPath: record("begin"), moveTo: record("move"), lineTo: record("line"), arcTo: record("arc"), closePath: record("close") }, 10, 20, 100, 40, 5);
    expect(calls).toEqual([
      "begin ",
      "move 15,20",
      "line 105,20",
      "arc 110,20,110,25,5",
      "line 110,55",
      "arc 110,60,105,60,5",
      "line 15,60",
      "arc 10,60,10,55,5",
      "line 10,25",
      "arc 10,20,15,20,5",
      "close ",
    ]);
  });
});

describe("cardFileName", () => {
  it.each([
    ["Jean 3:16", "story", "png", "jean-3-16-story.png"],
    [undefined, "square", "jpg", "verset-square.jpg"],
    ["", "landscape", "png", "verset-landscape.png"],
    ["Psaumes 23:1-4", "square", "jpg", "psaumes-23-1-4-square.jpg"],
  ] as const)("%s %s %s", (reference, format, type, name) => expect(cardFileName(reference, format, type)).toBe(name));
});
