// Section colours; render.css carries the same values as --color-sec-* for
// stylesheets, and sectionColors.test.ts keeps the two in step.
export const SectionColors = {
  verse: "#3b82f6",
  chorus: "#ec4899",
  prechorus: "#f59e0b",
  bridge: "#8b5cf6",
  tag: "#14b8a6",
  intro: "#64748b",
  outro: "#64748b",
  scripture: "#10b981",
  announcement: "#f97316",
  countdown: "#ef4444",
  blank: "#475569",
} as const;

export type SectionKey = keyof typeof SectionColors;

/** Colour of a section key; unknown keys get the "blank" colour. */
export function sectionColor(section: string): string {
  return (SectionColors as Record<string, string>)[section] ?? SectionColors.blank;
}
