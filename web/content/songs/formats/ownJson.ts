// Our own item export ({ format: "corvela.item", version: 1, item }, see
// web/export/exportText): a song item back to a neutral song, the pieces of a
// long verse joined again so that toItem cuts it the same way.
import { SongSections, type Item, type SongSection } from "../../model";
import { SongImportError, SongImportMessages, type NeutralSong, type SongVerse } from "../song";

export const OwnItemFormat = "corvela.item";

export function isOwnJson(head: string): boolean {
  return /^\s*\{/.test(head) && /"format"\s*:\s*"corvela\.item"/.test(head);
}

const PIECE = / \(\d+\/\d+\)$/;

function isSongSection(value: unknown): value is SongSection {
  return (SongSections as readonly unknown[]).includes(value);
}

export function readOwnJson(text: string): NeutralSong[] {
  let record: { format?: unknown; version?: unknown; item?: Partial<Item> };
  try {
    record = JSON.parse(text) as typeof record;
  } catch {
    throw new SongImportError(SongImportMessages.badJson);
  }
  // A later layout may mean other things by the same fields.
  if (record?.version !== 1) throw new SongImportError(SongImportMessages.unknownVersion);
  const item = record?.item;
  if (!item || !Array.isArray(item.slides)) throw new SongImportError(SongImportMessages.noSong);
  if (item.kind !== "song") throw new SongImportError(SongImportMessages.notASong);
  const verses: SongVerse[] = [];
  const verseOrder: string[] = [];
  let previous: string | undefined;
  // While the pieces of a verse sung again go by, they add nothing.
  let repeating = false;
  for (const slide of item.slides) {
    const rawLabel = String(slide.label ?? "");
    const label = rawLabel.replace(PIECE, "");
    const lines = Array.isArray(slide.text?.lines) ? slide.text.lines.map(String) : [];
    const second = Array.isArray(slide.secondary?.lines) ? slide.secondary.lines.map(String) : [];
    const chords = Array.isArray(slide.chords) && slide.chords.length === lines.length ? slide.chords.map(String) : undefined;
    const piece = /\((\d+)\/\d+\)$/.exec(rawLabel);
    const continued = piece !== null && Number(piece[1]) > 1 && label === previous;
    previous = label;
    const last = verses[verses.length - 1];
    if (continued && repeating) continue;
    repeating = false;
    if (continued && last) {
      if (last.chords || chords) last.chords = [...(last.chords ?? last.lines), ...(chords ?? lines)];
      last.lines.push(...lines);
      if (second.length > 0) last.translation = [...(last.translation ?? []), ...second];
      continue;
    }
    // The same label over the same words is that verse sung again.
    const again = verses.find((verse) => verse.id === label && verse.lines.slice(0, lines.length).join("\n") === lines.join("\n"));
    if (again) {
      verseOrder.push(again.id);
      repeating = true;
      continue;
    }
    const id = verses.some((verse) => verse.id === label) ? `${label} (${verses.length + 1})` : label;
    const verse: SongVerse = { id, type: isSongSection(slide.section) ? slide.section : "verse", lines: [...lines] };
    const number = /(\d+)$/.exec(label);
    if (number) verse.number = Number(number[1]);
    if (chords) verse.chords = chords;
    if (second.length > 0) verse.translation = [...second];
    verses.push(verse);
    verseOrder.push(id);
  }
  const song: NeutralSong = { ...item.song, title: String(item.title ?? ""), verses, verseOrder };
  const languages = item.languages;
  if (Array.isArray(languages) && languages.length === 2 && languages.every((lang) => typeof lang === "string")) song.languages = [languages[0], languages[1]];
  return [song];
}
