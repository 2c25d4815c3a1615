// The order of service (or preaching notes) as an A4 PDF: a dark header band
// on the first page, each item's title, its groups under small captions, and
// a page footer. The text is set in embedded Inter faces, so verse numbers in
// superscript, œ and curly quotes print as themselves.
import type { Item } from "../content/model";
import { exportGroups } from "./exportText";

type Rgb = readonly [number, number, number];

const Margin = 56;
const HeaderBand: Rgb = [11, 13, 18];
const DateColour: Rgb = [170, 178, 196];
const ItemTitleColour: Rgb = [124, 92, 255];
const CaptionColour: Rgb = [120, 128, 146];
const BodyColour: Rgb = [30, 34, 44];
const FooterColour: Rgb = [150, 156, 170];
const BodySize = 11.5;
const LineStep = 15;

/** The three faces as base64 TrueType files. */
export interface PdfFonts {
  regular: string;
  bold: string;
  italic: string;
}

const Family = "Inter";

const Weekdays = ["dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"];
const Months = ["janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"];

/** "dimanche 25 décembre 2025", in the local time zone. */
export function frenchDate(date: Date): string {
  return `${Weekdays[date.getDay()]} ${date.getDate()} ${Months[date.getMonth()]} ${date.getFullYear()}`;
}

async function bundledFonts(): Promise<PdfFonts> {
  // Loaded on the first export only: the faces weigh about 300 kB as text.
  const faces = await import("./pdfFonts");
  return faces.pdfFonts;
}

export interface PdfOptions {
  /** The date printed under the title; today when absent. */
  date?: Date;
  fonts?: PdfFonts;
}

export async function orderOfServicePdf(items: Item[], title: string, options: PdfOptions = {}): Promise<Blob> {
  const [{ jsPDF }, fonts] = await Promise.all([import("jspdf"), options.fonts ?? bundledFonts()]);
  const doc = new jsPDF({ unit: "pt", format: "a4", orientation: "portrait" });
  for (const [style, face] of [["normal", fonts.regular], ["bold", fonts.bold], ["italic", fonts.italic]] as const) {
    // The file name is the face's PostScript name in the PDF.
    const name = `Inter-${style === "normal" ? "Regular" : style === "bold" ? "Bold" : "Italic"}`;
    doc.addFileToVFS(name, face);
    doc.addFont(name, Family, style);
  }
  const W = doc.internal.pageSize.getWidth();
  const H = doc.internal.pageSize.getHeight();
  const bodyWidth = W - 2 * Margin;
  let y = Margin;

  const need = (h: number) => {
    if (y + h > H - Margin) {
      doc.addPage();
      y = Margin;
    }
  };
  const font = (style: "normal" | "bold" | "italic", size: number, colour: Rgb) => {
    doc.setFont(Family, style);
    doc.setFontSize(size);
    doc.setTextColor(...colour);
  };

  doc.setFillColor(...HeaderBand);
  doc.rect(0, 0, W, 96, "F");
  font("bold", 22, [255, 255, 255]);
  doc.text(title, Margin, 52);
  font("normal", 10, DateColour);
  doc.text(frenchDate(options.date ?? new Date()), Margin, 72);
  y = 130;

  for (const item of items) {
    const scripture = item.kind === "scripture";
    const bodyStyle = scripture ? "italic" : "normal";
    need(60);
    font("bold", 15, ItemTitleColour);
    doc.text(item.title, Margin, y);
    y += 22;
    for (const group of exportGroups(item)) {
      doc.setFont(Family, bodyStyle);
      doc.setFontSize(BodySize);
      const body = group.lines.join(scripture ? " " : "\n");
      const wrapped: string[] = doc.splitTextToSize(body, bodyWidth);
      doc.setFont(Family, "italic");
      // A bilingual song's translation follows its verse, in italics.
      const translated: string[] = group.secondLines ? doc.splitTextToSize(group.secondLines.join("\n"), bodyWidth) : [];
      need(18 + LineStep * (wrapped.length + Math.min(translated.length, 1)));
      font("bold", 9, CaptionColour);
      doc.text((scripture ? (group.reference ?? group.label) : group.label).toUpperCase(), Margin, y);
      y += 14;
      for (const line of wrapped) {
        need(LineStep);
        font(bodyStyle, BodySize, BodyColour);
        doc.text(line, Margin, y);
        y += LineStep;
      }
      if (translated.length > 0) y += 4;
      for (const line of translated) {
        need(LineStep);
        font("italic", BodySize, CaptionColour);
        doc.text(line, Margin, y);
        y += LineStep;
      }
      y += 10;
    }
    y += 12;
  }

  const pages = doc.getNumberOfPages();
  for (let page = 1; page <= pages; page++) {
    doc.setPage(page);
    font("normal", 8, FooterColour);
    doc.text(`Corvela · ${page}/${pages}`, W - Margin, H - 28, { align: "right" });
  }
  return new Blob([withIdentityOrdering(new Uint8Array(doc.output("arraybuffer")))], { type: "application/pdf" });
}

// The writer tags its embedded fonts with the ordering "Identity-H", which is
// the encoding's name; readers expect "Identity" (poppler reports an unknown
// character collection). Patched in place, padded, so no offset moves.
const WrongOrdering = "/Ordering (Identity-H)";
const RightOrdering = "/Ordering (Identity)  ";

function withIdentityOrdering(bytes: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  const wrong = [...WrongOrdering].map((ch) => ch.charCodeAt(0));
  const first = wrong[0];
  for (let at = bytes.indexOf(first); at !== -1 && at + wrong.length <= bytes.length; at = bytes.indexOf(first, at + 1)) {
    if (wrong.every((code, k) => bytes[at + k] === code)) {
      for (let k = 0; k < RightOrdering.length; k++) bytes[at + k] = RightOrdering.charCodeAt(k);
    }
  }
  return bytes;
}
