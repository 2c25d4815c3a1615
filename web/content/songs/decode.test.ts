import { describe, expect, it } from "vitest";
import { decodeText } from "./decode";
import { rtfToText } from "./rtf";

const words = "Grâce infinie, ô Éternel — « Noël »";

function utf16(text: string, littleEndian: boolean): Uint8Array {
  const bytes = new Uint8Array(2 + text.length * 2);
  bytes.set(littleEndian ? [0xff, 0xfe] : [0xfe, 0xff]);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < text.length; i++) view.setUint16(2 + i * 2, text.charCodeAt(i), littleEndian);
  return bytes;
}

// "Grâce infinie, ô Éternel — « Noël »" as Windows-1252 writes it.
const cp1252 = Uint8Array.from([
  0x47, 0x72, 0xe2, 0x63, 0x65, 0x20, 0x69, 0x6e, 0x66, 0x69, 0x6e, 0x69, 0x65, 0x2c, 0x20, 0xf4, 0x20, 0xc9, 0x74, 0x65, 0x72, 0x6e, 0x65, 0x6c, 0x20, 0x97, 0x20, 0xab, 0x20,
  0x4e, 0x6f, 0xeb, 0x6c, 0x20, 0xbb,
]);

describe("decodeText", () => {
  const utf8 = new TextEncoder().encode(words);
  it.each([
    ["UTF-8 without BOM", utf8],
    ["UTF-8 with BOM", Uint8Array.from([0xef, 0xbb, 0xbf, ...utf8])],
    ["UTF-16 LE with BOM", utf16(words, true)],
    ["UTF-16 BE with BOM", utf16(words, false)],
    ["Windows-1252", cp1252],
  ])("%s", (_, bytes) => {
    expect(decodeText(bytes)).toBe(words);
  });
});

describe("rtfToText", () => {
  it.each([
    ["paragraphs and lines", String.raw`{\rtf1\ansi Premier\par Second\line Troisi\'e8me \'97 \'ab}`, "Premier\nSecond\nTroisième — «"],
    ["tables and starred groups skipped", String.raw`{\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red0\green0\blue0;}{\stylesheet{\s0 Normal;}}{\info{\title Faux}}{\*\generator Éditeur;}\f0\fs40 Gloire}`, "Gloire"],
    ["unicode escapes drop their fallback", String.raw`{\rtf1\ansi \u201?ternel \uc2\u8217\'92\'92s}`, "Éternel ’s"],
    ["negative unicode values", String.raw`{\rtf1 \u-3913?}`, "\uf0b7"],
    ["the document's code page", String.raw`{\rtf1\ansi\ansicpg1251 \'cc\'e8\'f0}`, "Мир"],
    ["escaped braces and backslash", String.raw`{\rtf1 a\{b\}c\\d}`, "a{b}c\\d"],
    ["a control word's space is not text", String.raw`{\rtf1\b Gras\b0  fin}`, "Gras fin"],
  ])("%s", (_, rtf, text) => {
    expect(rtfToText(rtf)).toBe(text);
  });
});
