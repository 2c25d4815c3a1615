// Colour, label and icon of each item kind, shared by the lists, the item view
// and the palette.
import { BookOpen, Megaphone, Music, Timer, type LucideIcon } from "lucide-react";
import type { ItemKind } from "../content/model";
import { SectionColors } from "../render/sectionColors";

export interface ItemKindEntry {
  color: string;
  label: string;
  icon: LucideIcon;
}

export const ItemKindInfo = {
  song: { color: SectionColors.chorus, label: "Chant", icon: Music },
  scripture: { color: SectionColors.scripture, label: "Écriture", icon: BookOpen },
  announcement: { color: SectionColors.announcement, label: "Annonce", icon: Megaphone },
  countdown: { color: SectionColors.countdown, label: "Compte à rebours", icon: Timer },
} as const satisfies Record<ItemKind, ItemKindEntry>;
