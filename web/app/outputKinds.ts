// Everything the pages know about one output kind, in one entry: where it is
// reached, how the outputs dialog presents it, how its page draws and how its
// window is framed. Kept free of components so the entry script can route
// without loading the renderers.

/** Which renderer the page mounts, with that renderer's options. */
export type OutputView =
  | { name: "program" }
  | { name: "overlay"; chroma: boolean; lowerThirdOnly: boolean }
  | { name: "stage" };

export interface OutputKindFacts {
  /** The page's address, below the server or the room. */
  path: `/output/${string}`;
  /** Other addresses that open the same page. */
  aliases: readonly string[];
  /** Shown in the outputs dialog and as the desktop window's title. */
  title: string;
  hint: string;
  /** A source for streaming software: listed first in the outputs dialog. */
  streamingSource: boolean;
  /** The page lets what is behind it show through (alpha). */
  transparent: boolean;
  /** How often the clocks of the page are redrawn, in milliseconds. */
  tickMs: number;
  view: OutputView;
  /** The desktop window keeps its title bar. */
  framedWindow: boolean;
  /** What the room says when its full-screen monitor is unplugged. */
  windowedNotice: string;
}

const overlay = (chroma: boolean, lowerThirdOnly: boolean): OutputView => ({ name: "overlay", chroma, lowerThirdOnly });

export const OutputKindInfo = {
  main: {
    path: "/output/main",
    aliases: [],
    title: "Projection plein écran",
    hint: "Vidéoprojecteur, 2e écran, carte de capture HDMI (HD/4K).",
    streamingSource: false,
    transparent: false,
    tickMs: 500,
    view: { name: "program" },
    // The projection goes full screen on a projector: no title bar (the page itself toggles full screen on double-click).
    framedWindow: false,
    windowedNotice: "la projection est passée en fenêtre",
  },
  stream: {
    path: "/output/stream",
    aliases: [],
    title: "Stream transparent (Alpha)",
    hint: "Superposition directe : OBS, vMix, Wirecast, Streamlabs, Ecamm (source navigateur 1920×1080).",
    streamingSource: true,
    transparent: true,
    tickMs: 500,
    view: overlay(false, false),
    framedWindow: true,
    windowedNotice: "le stream transparent est passé en fenêtre",
  },
  "lower-third": {
    path: "/output/lower-third",
    aliases: [],
    title: "Lower-third transparent",
    hint: "Bandeau bas d'écran seul, pour chants, versets et annonces.",
    streamingSource: true,
    transparent: true,
    tickMs: 500,
    view: overlay(false, true),
    framedWindow: true,
    windowedNotice: "le lower-third est passé en fenêtre",
  },
  chroma: {
    path: "/output/chroma",
    aliases: [],
    title: "Chroma Key vert",
    hint: "Fond #00FF00 pour les mélangeurs sans transparence (ATEM, Zoom, Teams…).",
    streamingSource: true,
    transparent: false,
    tickMs: 500,
    view: overlay(true, false),
    framedWindow: true,
    windowedNotice: "le chroma key est passé en fenêtre",
  },
  stage: {
    path: "/output/stage",
    aliases: ["/stage"],
    title: "Retour scène",
    hint: "Slide actuelle, suivante, heure, chrono et messages de la régie.",
    streamingSource: false,
    transparent: false,
    tickMs: 250,
    view: { name: "stage" },
    framedWindow: true,
    windowedNotice: "le retour scène est passé en fenêtre",
  },
} as const satisfies Record<string, OutputKindFacts>;

export type OutputKind = keyof typeof OutputKindInfo;

/** Every kind, in the table's order. */
export const OutputKinds = Object.keys(OutputKindInfo) as OutputKind[];

/** The order the outputs dialog lists them in: streaming sources first, each group in the table's order. */
export const StreamingOrder: readonly OutputKind[] = [
  ...OutputKinds.filter((kind) => OutputKindInfo[kind].streamingSource),
  ...OutputKinds.filter((kind) => !OutputKindInfo[kind].streamingSource),
];

/** The kind whose page an address (already stripped of its room prefix) opens. */
export function outputKindAt(path: string): OutputKind | undefined {
  return OutputKinds.find((kind) => {
    const facts: OutputKindFacts = OutputKindInfo[kind];
    return facts.path === path || facts.aliases.includes(path);
  });
}
