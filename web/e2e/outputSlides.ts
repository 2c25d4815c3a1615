// Slides both output flows put on screen.
import type { Slide } from "../content/model";

export const announcement: Slide = {
  id: "ann-1",
  kind: "announcement",
  section: "announcement",
  label: "Texte 1",
  title: "Cette semaine",
  text: { lines: ["Repas partagé dimanche après le culte", "Répétition de la chorale jeudi à 19 h"] },
};

export const countdown: Slide = {
  id: "cd-5",
  kind: "countdown",
  section: "countdown",
  label: "5:00",
  title: "Le culte commence dans",
  countdownSec: 300,
  text: { lines: [] },
};
