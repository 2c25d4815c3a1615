// The shared controls on one sheet, for a screenshot of the common look.
import { createRoot } from "react-dom/client";
import { Button, Field, FieldArea, FieldLabel, FieldSelect, GlassPanel } from "../../ui";
import "../../ui/theme.css";

function Sheet() {
  return (
    <div style={{ padding: 32, display: "grid", gap: 24, gridTemplateColumns: "420px 420px", background: "radial-gradient(circle at 10% 10%, #2a1f66 0, transparent 45%), var(--cv-bg)", minHeight: "100%" }}>
      <GlassPanel style={{ padding: 20, display: "grid", gap: 16 }}>
        <h2 style={{ margin: 0, font: "600 22px var(--cv-font-display)" }}>Paramètres de l'espace</h2>
        <div>
          <FieldLabel htmlFor="name">Nom de l'espace</FieldLabel>
          <Field id="name" defaultValue="Église de Lyon" />
        </div>
        <div>
          <FieldLabel htmlFor="version">Version</FieldLabel>
          <FieldSelect id="version" defaultValue="LSG">
            <option value="LSG">Louis Segond 1910</option>
          </FieldSelect>
        </div>
        <div>
          <FieldLabel htmlFor="notes">Message scène</FieldLabel>
          <FieldArea id="notes" rows={2} placeholder="Écrire un message…" />
        </div>
        <div style={{ display: "flex", gap: 8 }}>
          <Button variant="primary">Envoyer à l'écran</Button>
          <Button variant="soft">Annuler</Button>
          <Button variant="ghost">Aide</Button>
          <Button variant="primary" disabled>
            Désactivé
          </Button>
        </div>
      </GlassPanel>
      <GlassPanel style={{ padding: 20, height: 260, overflow: "auto" }}>
        <p style={{ font: "500 28px/1.3 var(--cv-font-serif)", margin: 0 }}>Car Dieu a tant aimé le monde</p>
        <p style={{ font: "700 20px var(--cv-font-display)", color: "var(--cv-accent-2)" }}>Outfit — Refrain</p>
        <p style={{ color: "var(--cv-live)", fontWeight: 600 }}>● EN DIRECT</p>
        {Array.from({ length: 12 }, (_, i) => (
          <p key={i} style={{ color: "var(--cv-text-soft)" }}>Ligne {i + 1} : texte d'exemple pour la barre de défilement.</p>
        ))}
      </GlassPanel>
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Sheet />);
