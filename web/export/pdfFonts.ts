// The Inter faces the PDF embeds (cut from Debian's fonts-inter, see
// fonts/README.md), inlined so that a PDF can be made offline.
import bold from "./fonts/inter-bold.ttf?inline";
import italic from "./fonts/inter-italic.ttf?inline";
import regular from "./fonts/inter-regular.ttf?inline";
import type { PdfFonts } from "./orderOfServicePdf";

const base64Of = (dataUrl: string) => dataUrl.slice(dataUrl.indexOf(",") + 1);

export const pdfFonts: PdfFonts = { regular: base64Of(regular), bold: base64Of(bold), italic: base64Of(italic) };
