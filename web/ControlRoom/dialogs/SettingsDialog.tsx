// The settings dialog: the church's name and tagline for the logo screen, the
// library's backup, the key reference, and on the right the screens of the
// outputs, the hosted room's panel and the Bibles.
import { Guitar, Keyboard, Settings } from "lucide-react";
import { useState } from "react";
import { version } from "../../../package.json";
import { isCloudMode } from "../../live/rooms";
import type { ChordNotation } from "../../live/state";
import { Button, Field, FieldSelect } from "../../ui";
import { DialogFrame } from "../../ui/DialogFrame";
import { BibleInstallSection } from "./BibleInstallSection";
import { LibraryBackupSection } from "./LibraryBackupSection";
import { ScreensSection } from "./ScreensSection";
import { CloudSpacePanel } from "../panels/CloudSpacePanel";
import { ShortcutReference } from "../palette/shortcuts";
import { useControlStore } from "../store";
import "./SettingsDialog.css";

function BrandForm() {
  // Taken once when the dialog opens: a brand change from elsewhere does not overwrite what is being typed.
  const [brand] = useState(() => useControlStore.getState().live.brand);
  const [name, setName] = useState(brand.name);
  const [tagline, setTagline] = useState(brand.tagline);
  const save = () => {
    const { setBrand, notify } = useControlStore.getState();
    setBrand(name, tagline);
    notify("Identité enregistrée");
  };
  return (
    <section className="cr-settings-section">
      <h3 className="cr-settings-heading">Église / événement</h3>
      <p className="cr-settings-note">Affichés par l'écran Logo (touche L).</p>
      <div className="cr-settings-brand">
        <Field placeholder="Nom" aria-label="Nom" value={name} onChange={(event) => setName(event.target.value)} data-testid="settings-brand-name" />
        <Field placeholder="Slogan / message d'accueil" aria-label="Slogan / message d'accueil" value={tagline} onChange={(event) => setTagline(event.target.value)} data-testid="settings-brand-tagline" />
        <Button variant="primary" className="cr-settings-save" onClick={save} data-testid="settings-brand-save">
          Enregistrer
        </Button>
      </div>
    </section>
  );
}

const NotationChoices: readonly { id: ChordNotation | ""; label: string }[] = [
  { id: "", label: "Comme dans le chant" },
  { id: "en", label: "Lettres : C D E F G A B" },
  { id: "fr", label: "Latine : Do Ré Mi Fa Sol La Si" },
];

function ChordNotationChoice() {
  const notation = useControlStore((s) => s.live.chordNotation ?? "");
  return (
    <section className="cr-settings-section">
      <h3 className="cr-settings-heading">
        <Guitar size={15} aria-hidden="true" /> Accords des musiciens
      </h3>
      <p className="cr-settings-note">Comment le retour scène « Musiciens » et la télécommande écrivent les accords.</p>
      <FieldSelect
        aria-label="Notation des accords"
        value={notation}
        onChange={(event) => useControlStore.getState().setChordNotation((event.target.value || undefined) as ChordNotation | undefined)}
        data-testid="settings-chord-notation"
      >
        {NotationChoices.map((choice) => (
          <option key={choice.id} value={choice.id}>
            {choice.label}
          </option>
        ))}
      </FieldSelect>
    </section>
  );
}

function ShortcutList() {
  return (
    <section className="cr-settings-section">
      <h3 className="cr-settings-heading">
        <Keyboard size={15} aria-hidden="true" /> Raccourcis
      </h3>
      <dl className="cr-settings-keys" data-testid="settings-shortcuts">
        {ShortcutReference.map(({ keys, label }) => (
          <div key={keys} className="cr-settings-key">
            <dt>
              <kbd className="cr-settings-keycap">{keys}</kbd>
            </dt>
            <dd>{label}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

export function SettingsDialog() {
  const cloud = isCloudMode();
  return (
    <DialogFrame title="Réglages" icon={<Settings size={18} aria-hidden="true" />} wide onClose={() => useControlStore.getState().open(null)}>
      <div className="cr-settings" data-testid="settings-dialog">
        <div className="cr-settings-column">
          <BrandForm />
          <ChordNotationChoice />
          <LibraryBackupSection />
          <ShortcutList />
          <p className="cr-settings-note" data-testid="settings-version">Corvela {version}</p>
        </div>
        <div className="cr-settings-column">
          <ScreensSection />
          {cloud ? <CloudSpacePanel /> : null}
          <BibleInstallSection />
        </div>
      </div>
    </DialogFrame>
  );
}
