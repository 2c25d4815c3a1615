// A small element tree over the Bible import's XML tokenizer: song files are
// small, and their readers walk nested elements (lines with breaks and chords).
import { tokenizeXml } from "../../bible/formats/xml";

export type XmlNode = { name: string; attrs: Record<string, string>; children: (XmlNode | string)[] };

/** Names are lower case without namespace prefix; a stray close tag closes up to its match, or nothing. */
export function parseXml(text: string): XmlNode {
  const root: XmlNode = { name: "", attrs: {}, children: [] };
  const open: XmlNode[] = [root];
  tokenizeXml(
    text,
    (tag) => {
      if (tag.close) {
        const at = open.map((node) => node.name).lastIndexOf(tag.name);
        if (at > 0) open.length = at;
        return;
      }
      const node: XmlNode = { name: tag.name, attrs: tag.attrs, children: [] };
      open[open.length - 1].children.push(node);
      if (!tag.selfClose) open.push(node);
    },
    (piece) => {
      open[open.length - 1].children.push(piece);
    },
  );
  return root;
}

export function childElements(node: XmlNode, name?: string): XmlNode[] {
  return node.children.filter((child): child is XmlNode => typeof child !== "string" && (name === undefined || child.name === name));
}

/** Every element of that name under the node, in document order. */
export function findAll(node: XmlNode, name: string): XmlNode[] {
  const found: XmlNode[] = [];
  const walk = (at: XmlNode) => {
    for (const child of at.children) {
      if (typeof child === "string") continue;
      if (child.name === name) found.push(child);
      walk(child);
    }
  };
  walk(node);
  return found;
}

export function findFirst(node: XmlNode, name: string): XmlNode | undefined {
  for (const child of node.children) {
    if (typeof child === "string") continue;
    if (child.name === name) return child;
    const inner = findFirst(child, name);
    if (inner) return inner;
  }
  return undefined;
}

export function textOf(node: XmlNode | undefined): string {
  if (!node) return "";
  return node.children.map((child) => (typeof child === "string" ? child : textOf(child))).join("");
}
