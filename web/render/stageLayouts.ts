// The stage display's layouts, chosen by the page's address
// (/stage?layout=musiciens). Kept free of components so the control room's
// dialogs can list them without loading the renderers.

export const StageLayoutIds = ["paroles", "musiciens", "orateur"] as const;
export type StageLayoutId = (typeof StageLayoutIds)[number];

export interface StageLayoutFacts {
  id: StageLayoutId;
  title: string;
  hint: string;
}

/** In the order the dialogs list them; the first is the one an address without layout opens. */
export const StageLayouts: readonly StageLayoutFacts[] = [
  { id: "paroles", title: "Paroles", hint: "Slide actuelle en grand, slide suivante, heure, chrono et messages." },
  { id: "musiciens", title: "Musiciens", hint: "Paroles avec accords, tonalité et capo, ordre du chant, début de la slide suivante." },
  { id: "orateur", title: "Orateur", hint: "Grande horloge, chrono, messages, slide actuelle en petit et élément suivant du culte." },
];

export const DefaultStageLayout: StageLayoutId = "paroles";

const StageLayoutParam = "layout";

/** The layout a query string ("?layout=musiciens") asks for; anything unknown is the default. */
export function stageLayoutFrom(search: string): StageLayoutId {
  const asked = new URLSearchParams(search).get(StageLayoutParam);
  return StageLayoutIds.find((id) => id === asked) ?? DefaultStageLayout;
}

/**
 * The stage page's path for a layout, below the server or the room:
 * "/output/stage?layout=orateur"; the default layout keeps the bare path, the
 * one links made before layouts still open.
 */
export function stageLayoutPath(layout: StageLayoutId, path = "/output/stage"): string {
  if (layout === DefaultStageLayout) return path;
  return `${path}?${new URLSearchParams({ [StageLayoutParam]: layout })}`;
}
