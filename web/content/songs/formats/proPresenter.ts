// ProPresenter 4 to 6 documents: XML slides in named groups, each text element's
// words as base64 RTF (an attribute in 4 and 5, an NSString in 6).
import { rtfToText } from "../rtf";
import { textBlocks, versesFromBlocks, type TextBlock } from "./textBlocks";
import { childElements, parseXml, textOf, type XmlNode } from "./xmlTree";
import { present, splitAuthors, type NeutralSong } from "../song";

export function isProPresenter(head: string): boolean {
  return /<RVPresentationDocument[\s>]/i.test(head);
}

function fromBase64(data: string): string {
  try {
    const binary = atob(data.replace(/\s+/g, ""));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    // RTF is 7-bit; its other characters are escapes.
    return new TextDecoder("latin1").decode(bytes);
  } catch {
    return "";
  }
}

function slideText(slide: XmlNode): string[] {
  const pieces: string[] = [];
  const walk = (node: XmlNode) => {
    if (node.name === "rvtextelement" && node.attrs.rtfdata) pieces.push(rtfToText(fromBase64(node.attrs.rtfdata)));
    else if (node.name === "nsstring" && node.attrs.rvxmlivarname === "RTFData") pieces.push(rtfToText(fromBase64(textOf(node))));
    for (const child of childElements(node)) walk(child);
  };
  walk(slide);
  return textBlocks(pieces.join("\n")).flat();
}

export function readProPresenter(text: string): NeutralSong[] {
  const root = parseXml(text);
  const document = childElements(root).find((node) => node.name === "rvpresentationdocument");
  if (!document) return [];
  const blocks: TextBlock[] = [];
  let last: { group: string | undefined; block: TextBlock } | undefined;
  const walk = (node: XmlNode, group: string | undefined) => {
    for (const child of childElements(node)) {
      if (child.name === "rvslidegrouping") walk(child, present(child.attrs.name));
      else if (child.name === "rvdisplayslide") {
        const name = group ?? present(child.attrs.label);
        const lines = slideText(child);
        if (lines.length === 0) continue;
        // The slides of one group are one verse.
        if (last && name !== undefined && last.group === name) last.block.lines.push(...lines);
        else {
          last = { group: name, block: { header: name, lines } };
          blocks.push(last.block);
        }
      } else walk(child, group);
    }
  };
  walk(document, undefined);
  const { verses, verseOrder } = versesFromBlocks(blocks);
  const attrs = document.attrs;
  const song: NeutralSong = { title: present(attrs.cclisongtitle) ?? present(attrs.title) ?? "", verses, verseOrder };
  const authors = splitAuthors(present(attrs.ccliartistcredits) ?? present(attrs.author) ?? present(attrs.artist));
  if (authors.length > 0) song.authors = authors;
  const copyright = [present(attrs.cclicopyrightyear), present(attrs.cclipublisher) ?? present(attrs.cclicopyrightinfo)].filter(Boolean).join(" ");
  if (copyright) song.copyright = copyright;
  const ccli = present(attrs.cclisongnumber);
  if (ccli) song.ccli = ccli;
  return [song];
}
