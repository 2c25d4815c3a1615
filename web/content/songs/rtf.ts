// RTF reduced to its text: paragraphs and line breaks become new lines, \'hh
// bytes are read in the document's code page, \uN escapes give their character
// and the fallback after them is dropped; tables of fonts, colours, styles and
// the other destinations hold no lyrics and are skipped.

import { decodeWindows1252 } from "./decode";

// Groups whose content is not the document's text.
const SkippedDestinations = new Set([
  "fonttbl",
  "colortbl",
  "stylesheet",
  "info",
  "pict",
  "header",
  "footer",
  "headerl",
  "headerr",
  "footerl",
  "footerr",
  "footnote",
  "listtable",
  "listoverridetable",
  "revtbl",
  "rsidtbl",
  "generator",
  "xmlnstbl",
  "themedata",
  "colorschememapping",
  "datastore",
  "latentstyles",
  "filetbl",
  "object",
  "fldinst",
]);

type Group = { skip: boolean; unicodeSkip: number };

type ByteDecoder = (bytes: Uint8Array) => string;

function decoderFor(codePage: number): ByteDecoder {
  if (codePage === 1252) return decodeWindows1252;
  try {
    const decoder = new TextDecoder(`windows-${codePage}`);
    return (bytes) => decoder.decode(bytes);
  } catch {
    return decodeWindows1252;
  }
}

const CONTROL = /\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\([^a-zA-Z])|([{}])|[\r\n]+|([^\\{}\r\n]+)/gy;

export function isRtf(text: string): boolean {
  return /^\s*\{\\rtf/.test(text);
}

export function rtfToText(rtf: string): string {
  let decoder = decoderFor(1252);
  const stack: Group[] = [];
  let group: Group = { skip: false, unicodeSkip: 1 };
  let out = "";
  let bytes: number[] = [];
  // Characters still to drop after a \uN: its fallback for readers without Unicode.
  let fallback = 0;
  // Whether the group just opened with \* (a destination a reader may ignore).
  let starred = false;
  let groupStart = false;

  const flushBytes = () => {
    if (bytes.length === 0) return;
    if (!group.skip) out += decoder(new Uint8Array(bytes));
    bytes = [];
  };
  const emit = (text: string) => {
    flushBytes();
    if (fallback > 0) {
      const dropped = Math.min(fallback, text.length);
      fallback -= dropped;
      text = text.slice(dropped);
    }
    if (!group.skip) out += text;
  };

  CONTROL.lastIndex = 0;
  for (let match = CONTROL.exec(rtf); match; match = CONTROL.exec(rtf)) {
    const [, word, param, hex, symbol, brace, plain] = match;
    const opening = groupStart;
    groupStart = false;
    if (brace === "{") {
      flushBytes();
      stack.push(group);
      group = { ...group };
      groupStart = true;
      starred = false;
      fallback = 0;
    } else if (brace === "}") {
      flushBytes();
      group = stack.pop() ?? group;
      fallback = 0;
    } else if (word !== undefined) {
      if (opening || starred) {
        if (starred || SkippedDestinations.has(word)) group.skip = true;
        starred = false;
      }
      switch (word) {
        case "par":
        case "line":
        case "sect":
        case "page":
          emit("\n");
          break;
        case "tab":
          emit("\t");
          break;
        case "ansicpg":
          flushBytes();
          if (param) decoder = decoderFor(Number(param));
          break;
        case "uc":
          group.unicodeSkip = Number(param ?? 1);
          break;
        case "u": {
          let code = Number(param ?? 0);
          if (code < 0) code += 65536;
          emit(String.fromCharCode(code));
          fallback = group.unicodeSkip;
          break;
        }
        case "emdash":
          emit("—");
          break;
        case "endash":
          emit("–");
          break;
        case "lquote":
          emit("‘");
          break;
        case "rquote":
          emit("’");
          break;
        case "ldblquote":
          emit("“");
          break;
        case "rdblquote":
          emit("”");
          break;
        case "bullet":
          emit("•");
          break;
        default:
          break;
      }
    } else if (hex !== undefined) {
      if (fallback > 0) fallback--;
      else bytes.push(parseInt(hex, 16));
    } else if (symbol !== undefined) {
      if (symbol === "*") {
        if (opening) starred = true;
      } else if (symbol === "~") emit("\u00a0");
      else if (symbol === "\\" || symbol === "{" || symbol === "}") emit(symbol);
      else if (symbol === "\n" || symbol === "\r") emit("\n");
      // \- (optional hyphen), \_ and others add nothing to the lyrics.
    } else if (plain !== undefined) {
      emit(plain);
    }
    // Bare line ends in the source are not text.
  }
  flushBytes();
  return out.replace(/\r/g, "").replace(/[ \t]+\n/g, "\n");
}
