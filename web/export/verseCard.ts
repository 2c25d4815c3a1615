// Verse cards: one passage on a background look, drawn on a 2D canvas with
// measured text, sized for social media.
import type { SlideText } from "../content/model";
import { presetFor } from "../render/backgroundPresets";
import { fileSlug } from "./exportText";

export const CardFormats = {
  square: { width: 1080, height: 1080, label: "Carré 1:1", hint: "Instagram, Facebook" },
  story: { width: 1080, height: 1920, label: "Story 9:16", hint: "TikTok, Reels, WhatsApp" },
  landscape: { width: 1920, height: 1080, label: "Paysage 16:9", hint: "YouTube, miniature" },
} as const;

export type CardFormat = keyof typeof CardFormats;
export const CardFormatKeys = Object.keys(CardFormats) as CardFormat[];

export const SERIF = '"Fraunces Variable", Georgia, serif';
export const SANS = '"Inter Variable", system-ui, sans-serif';

export interface CardInput {
  format: CardFormat;
  theme: string;
  primary: SlideText;
  secondary?: SlideText;
  brand: string;
}

/** The measuring and drawing calls the card uses; a canvas 2D context has them all. */
export type CardContext = CanvasRenderingContext2D;

function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

/** Where everything sits on a card of one format, in px. */
export interface CardGeometry {
  w: number;
  h: number;
  m: number;
  /** Side margin. */
  a: number;
  textWidth: number;
  /** Bottom margin. */
  s: number;
  top: number;
  /** Height of the text area. */
  area: number;
  quoteSize: number;
  quoteX: number;
  quoteY: number;
  /** Size of the reference line. */
  v: number;
  footerSize: number;
  footerY: number;
  barX: number;
  barY: number;
  mainStart: number;
}

export function cardGeometry(format: CardFormat): CardGeometry {
  const { width: w, height: h } = CardFormats[format];
  const m = Math.min(w, h);
  const a = roundHalfUp(0.1 * m);
  const s = roundHalfUp(0.1 * h);
  const top = format === "story" ? 0.16 * h : 1.1 * a;
  return {
    w,
    h,
    m,
    a,
    textWidth: w - 2 * a,
    s,
    top,
    area: h - top - s - 0.6 * a,
    quoteSize: roundHalfUp(0.3 * m),
    quoteX: a - 0.03 * m,
    quoteY: top - 0.12 * m,
    v: roundHalfUp(0.034 * m),
    footerSize: roundHalfUp(0.024 * m),
    footerY: h - 0.6 * s,
    barX: w - a - 160,
    barY: h - 0.6 * s - 8,
    mainStart: format === "landscape" ? 76 : 70,
  };
}

/** Greedy wrapping in the context's current font; a word wider than maxWidth stands alone. */
export function wrapCanvasText(context: Pick<CardContext, "measureText">, text: string, maxWidth: number): string[] {
  const lines: string[] = [];
  let line = "";
  for (const word of text.split(/\s+/)) {
    if (word === "") continue;
    const candidate = line ? `${line} ${word}` : word;
    if (line && context.measureText(candidate).width > maxWidth) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line) lines.push(line);
  return lines;
}

export interface FittedText {
  size: number;
  lines: string[];
}

/** The largest size, stepping down by 2 from startSize, whose wrapped lines fit maxHeight. */
export function fitCanvasText(
  context: Pick<CardContext, "measureText" | "font">,
  text: string,
  fontAt: (size: number) => string,
  maxWidth: number,
  maxHeight: number,
  startSize: number,
  minSize: number,
  lineFactor: number,
): FittedText {
  for (let size = startSize; size >= minSize; size -= 2) {
    context.font = fontAt(size);
    const lines = wrapCanvasText(context, text, maxWidth);
    if (lines.length * size * lineFactor <= maxHeight) return { size, lines };
  }
  context.font = fontAt(minSize);
  return { size: minSize, lines: wrapCanvasText(context, text, maxWidth) };
}

// Letters, accents and the superscript verse numbers: the faces a card needs.
const FontSample = "Aaéœ’ ¹²³⁴⁵⁶⁷⁸⁹⁰";

/** Waits for the card faces; a face that fails to load is drawn with the fallback. */
export async function ensureCardFonts(): Promise<void> {
  if (typeof document === "undefined" || !document.fonts) return;
  try {
    await Promise.all([
      document.fonts.load(`500 60px ${SERIF}`, FontSample),
      document.fonts.load(`italic 400 60px ${SERIF}`, FontSample),
      document.fonts.load(`600 30px ${SANS}`, FontSample),
    ]);
  } catch {
    // Drawn with the fallback faces.
  }
}

export type PathContext = Pick<CanvasRenderingContext2D, "beginPath" | "moveTo" | "lineTo" | "arcTo" | "closePath">;

export function roundedRectPath(context: PathContext, x: number, y: number, width: number, height: number, radius: number): void {
  context.beginPath();
  context.moveTo(x + radius, y);
  context.lineTo(x + width - radius, y);
  context.arcTo(x + width, y, x + width, y + radius, radius);
  context.lineTo(x + width, y + height - radius);
  context.arcTo(x + width, y + height, x + width - radius, y + height, radius);
  context.lineTo(x + radius, y + height);
  context.arcTo(x, y + height, x, y + height - radius, radius);
  context.lineTo(x, y + radius);
  context.arcTo(x, y, x + radius, y, radius);
  context.closePath();
}

const Glows: readonly { x: number; y: number; r: number }[] = [
  { x: 0.15, y: 0.1, r: 0.85 },
  { x: 0.9, y: 0.75, r: 0.8 },
  { x: 0.4, y: 1.0, r: 0.7 },
];

export function drawCardBackground(context: CardContext, w: number, h: number, theme: string): void {
  const preset = presetFor(theme);
  context.fillStyle = preset.base;
  context.fillRect(0, 0, w, h);
  Glows.forEach((glow, index) => {
    const colour = preset.blobs[index];
    const cx = glow.x * w;
    const cy = glow.y * h;
    const gradient = context.createRadialGradient(cx, cy, 0, cx, cy, glow.r * Math.max(w, h));
    gradient.addColorStop(0, `${colour}cc`);
    gradient.addColorStop(1, `${colour}00`);
    context.fillStyle = gradient;
    context.fillRect(0, 0, w, h);
  });
  const vignette = context.createRadialGradient(w / 2, h / 2, 0.25 * Math.min(w, h), w / 2, h / 2, 0.75 * Math.max(w, h));
  vignette.addColorStop(0, "rgba(0,0,0,0)");
  vignette.addColorStop(1, "rgba(0,0,0,0.6)");
  context.fillStyle = vignette;
  context.fillRect(0, 0, w, h);
}

const MainLineFactor = 1.32;
const SecondLineFactor = 1.3;

const mainFont = (size: number) => `500 ${size}px ${SERIF}`;
const secondFont = (size: number) => `italic 400 ${size}px ${SERIF}`;

/** Where a card's texts go: the fitted texts and the top of each block. */
export interface CardTextLayout {
  main: FittedText;
  mainY: number;
  second?: FittedText & { ruleY: number; y: number };
  referenceY: number;
}

/**
 * The main text (and the second version's, under a rule), centred in the text
 * area, then the reference line. With two versions the main text gets the
 * smaller share of the area, so that both fit above the reference.
 */
export function cardTextLayout(context: Pick<CardContext, "measureText" | "font">, g: CardGeometry, primaryText: string, secondaryText?: string): CardTextLayout {
  const bilingual = secondaryText !== undefined;
  const main = fitCanvasText(context, primaryText, mainFont, g.textWidth, (bilingual ? 0.52 : 0.78) * g.area, g.mainStart, 30, MainLineFactor);
  const second = bilingual ? fitCanvasText(context, secondaryText, secondFont, g.textWidth, 0.3 * g.area, roundHalfUp(0.82 * main.size), 24, SecondLineFactor) : undefined;

  let blockHeight = main.lines.length * main.size * MainLineFactor + 110;
  if (second) blockHeight += 60 + second.lines.length * second.size * SecondLineFactor;
  const mainY = g.top + Math.max(0, (g.area - blockHeight) / 2) + 0.06 * g.m;
  // Line by line, as the lines are drawn.
  let y = mainY;
  for (let i = 0; i < main.lines.length; i++) y += MainLineFactor * main.size;
  let placedSecond: CardTextLayout["second"];
  if (second) {
    const ruleY = y + 30;
    placedSecond = { ...second, ruleY, y: ruleY + 30 };
    y = placedSecond.y;
    for (let i = 0; i < second.lines.length; i++) y += SecondLineFactor * second.size;
  }
  return { main, mainY, second: placedSecond, referenceY: y + 44 };
}

/** What a drawn card holds, for the designer and the tests. */
export interface DrawnCard {
  main: FittedText;
  second?: FittedText;
  versions: string;
}

export async function drawVerseCard(canvas: HTMLCanvasElement, input: CardInput): Promise<DrawnCard> {
  await ensureCardFonts();
  const g = cardGeometry(input.format);
  const { a, w, h, v } = g;
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("canvas 2D indisponible");
  drawCardBackground(context, w, h, input.theme);

  const secondary = input.secondary && input.secondary.lines.length > 0 ? input.secondary : undefined;

  context.fillStyle = "rgba(255,255,255,0.14)";
  context.font = `600 ${g.quoteSize}px ${SERIF}`;
  context.textBaseline = "top";
  context.fillText("“", g.quoteX, g.quoteY);

  const { main, mainY, second, referenceY: y } = cardTextLayout(context, g, input.primary.lines.join(" "), secondary?.lines.join(" "));

  context.shadowColor = "rgba(0,0,0,0.45)";
  context.shadowBlur = 18;
  context.fillStyle = "#ffffff";
  context.font = mainFont(main.size);
  let lineY = mainY;
  for (const line of main.lines) {
    context.fillText(line, a, lineY);
    lineY += MainLineFactor * main.size;
  }
  if (second) {
    context.fillStyle = "rgba(255,255,255,0.25)";
    context.fillRect(a, second.ruleY, 90, 3);
    context.fillStyle = "rgba(255,255,255,0.82)";
    context.font = secondFont(second.size);
    lineY = second.y;
    for (const line of second.lines) {
      context.fillText(line, a, lineY);
      lineY += SecondLineFactor * second.size;
    }
  }

  context.shadowBlur = 0;
  const referenceFont = `600 ${v}px ${SANS}`;
  context.font = referenceFont;
  context.fillStyle = "rgba(255,255,255,0.92)";
  const reference = input.primary.reference ?? "";
  context.fillText(reference, a, y);

  const versions = [input.primary.version, input.secondary?.version].filter((entry): entry is string => Boolean(entry)).join(" · ");
  if (versions) {
    const x = a + context.measureText(reference).width + 0.7 * v;
    context.font = `700 ${roundHalfUp(0.7 * v)}px ${SANS}`;
    const pillWidth = context.measureText(versions).width + v;
    roundedRectPath(context, x, y - 0.12 * v, pillWidth, 1.25 * v, 0.62 * v);
    context.fillStyle = "rgba(255,255,255,0.16)";
    context.fill();
    context.fillStyle = "#ffffff";
    context.fillText(versions, x + 0.5 * v, y + 0.12 * v);
  }

  context.font = `600 ${g.footerSize}px ${SANS}`;
  context.fillStyle = "rgba(255,255,255,0.55)";
  context.textBaseline = "alphabetic";
  context.fillText((input.brand || "Corvela").toUpperCase(), a, g.footerY);

  const bar = context.createLinearGradient(g.barX, 0, g.barX + 160, 0);
  bar.addColorStop(0, "#8b6cff");
  bar.addColorStop(1, "#22d3ee");
  context.fillStyle = bar;
  context.fillRect(g.barX, g.barY, 160, 4);
  return { main, second: second && { size: second.size, lines: second.lines }, versions };
}

export type CardImageType = "png" | "jpg";

export function cardFileName(reference: string | undefined, format: CardFormat, type: CardImageType): string {
  return `${fileSlug(reference || "verset")}-${format}.${type}`;
}

/** The canvas as an image file; null when the browser gives nothing back. */
export function encodeCard(canvas: HTMLCanvasElement, type: CardImageType): Promise<Blob | null> {
  return new Promise((resolve) => {
    if (type === "png") canvas.toBlob(resolve, "image/png");
    else canvas.toBlob(resolve, "image/jpeg", 0.92);
  });
}
