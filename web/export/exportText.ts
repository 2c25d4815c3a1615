// The printable form of items: the lines of a slide, the blocks an item prints
// as, file names, the Markdown text and the JSON record.
import type { Item, Playlist, Slide } from "../content/model";
import { foldAccents } from "../shared/foldAccents";

export interface ExportGroup {
  label: string;
  lines: string[];
  reference?: string;
  /** A bilingual song's translation of the group, printed after its lines. */
  secondLines?: string[];
}

/** Halves up, also for the negative values a hand-edited record may hold. */
function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

export function exportLines(slide: Slide): string[] {
  if (slide.kind === "countdown") {
    const minutes = roundHalfUp((slide.countdownSec ?? 0) / 60);
    return [`${slide.title ?? ""} (${minutes} min)`];
  }
  const lines: string[] = [];
  if (slide.title) lines.push(slide.title);
  lines.push(...slide.text.lines);
  // A song's translation is a block of its own (secondLines), not a quoted version.
  if (slide.secondary && slide.kind !== "song") lines.push(`— ${slide.secondary.lines.join(" ")} (${slide.secondary.version ?? ""})`);
  return lines;
}

// "Couplet 1 (2/3)" → "Couplet 1": the pieces of one section share a label.
const PieceCount = / \(\d+\/\d+\)$/;

export function exportGroups(item: Item): ExportGroup[] {
  const groups: ExportGroup[] = [];
  for (const slide of item.slides) {
    const label = slide.label.replace(PieceCount, "");
    const previous = groups[groups.length - 1];
    const second = slide.kind === "song" ? (slide.secondary?.lines ?? []) : [];
    if (item.kind === "song" && previous && previous.label === label) {
      previous.lines.push(...exportLines(slide));
      if (second.length > 0) previous.secondLines = [...(previous.secondLines ?? []), ...second];
      continue;
    }
    const { reference, version } = slide.text;
    const group: ExportGroup = { label, lines: exportLines(slide) };
    if (second.length > 0) group.secondLines = [...second];
    if (reference) group.reference = version ? `${reference} (${version})` : reference;
    groups.push(group);
  }
  return groups;
}

export function fileSlug(title: string): string {
  const stem = foldAccents(title)
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-|-$/g, "");
  return stem || "corvela";
}

/** The playlist's items in order, repetitions kept, ids without an item skipped. */
export function playlistItems(playlist: Playlist, items: Record<string, Item>): Item[] {
  return playlist.itemIds.flatMap((id) => (Object.hasOwn(items, id) ? [items[id]] : []));
}

/**
 * Text as Markdown shows it, never as markup: a viewer that renders HTML would otherwise
 * run a `<script>` from a title or a line. `>` alone opens no tag, so it stays readable.
 */
export function markdownText(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;");
}

export function itemsToMarkdown(items: Item[], heading?: string): string {
  const out: string[] = [];
  if (heading !== undefined) out.push(`# ${markdownText(heading)}`, "");
  const itemMark = heading !== undefined ? "##" : "#";
  for (const item of items) {
    out.push(`${itemMark} ${markdownText(item.title)}`, "");
    for (const group of exportGroups(item)) {
      const lines = group.lines.map(markdownText);
      if (item.kind === "scripture") {
        out.push(`> ${lines.join(" ")}`, `> — *${markdownText(group.reference ?? group.label)}*`, "");
      } else {
        out.push(`**${markdownText(group.label)}**`, ...lines.map((line) => `${line}  `));
        // The translation in italics under its verse; an asterisk of the text itself would close them.
        if (group.secondLines) out.push("", ...group.secondLines.map((line) => `*${markdownText(line).replace(/\*/g, "\\*")}*  `));
        out.push("");
      }
    }
  }
  return `${out.join("\n").trim()}\n`;
}

export function itemRecordJson(item: Item): string {
  return JSON.stringify({ format: "corvela.item", version: 1, item }, null, 2);
}

export const ExportFileNames = {
  pdf: (title: string) => `${fileSlug(title)}.pdf`,
  md: (title: string) => `${fileSlug(title)}.md`,
  html: (title: string) => `${fileSlug(title)}.html`,
  json: (title: string) => `${fileSlug(title)}.moltrey.json`,
};
