// The inline form for the slides of an announcement or a countdown. It edits
// a working copy taken when it opens and saves it into that same item only.
import { Plus, Save } from "lucide-react";
import { useState } from "react";
import type { Item, Slide } from "../../content/model";
import { Button, Field, FieldArea } from "../../ui";
import { CountdownMinutes, countdownMinutes, editedTitle, editorSavedSlides, newAnnouncementSlide, slideTooLargeText, withCountdownMinutes, withTextLines } from "../editing";
import { useControlStore } from "../store";
import "./SlideEditor.css";

export interface SlideEditorProps {
  item: Item;
  onClose: () => void;
}

export function SlideEditor({ item, onClose }: SlideEditorProps) {
  // Taken once: whatever the view shows later, the copy goes back into this item.
  const [opened] = useState(() => ({ id: item.id, kind: item.kind }));
  const [slides, setSlides] = useState<Slide[]>(() => item.slides);
  const [saving, setSaving] = useState(false);

  const change = (index: number, slide: Slide) => setSlides((held) => held.map((old, at) => (at === index ? slide : old)));

  const save = async () => {
    const { items, saveItem } = useControlStore.getState();
    // The latest record of the item, so that a title saved meanwhile is kept.
    const current = Object.hasOwn(items, opened.id) ? items[opened.id] : undefined;
    if (!current) {
      onClose();
      return;
    }
    setSaving(true);
    try {
      const saved = editorSavedSlides(slides);
      await saveItem({ ...current, title: editedTitle(current, saved), slides: saved });
    } catch {
      // A failed save keeps the editor open with its copy.
      setSaving(false);
      return;
    }
    onClose();
  };

  return (
    <section className="cr-slide-editor" data-testid="slide-editor" aria-label="Modifier les diapositives">
      {slides.map((slide, index) => {
        const tooLarge = slideTooLargeText(slide);
        return (
          <div key={index} className="cr-slide-editor-row" data-testid="slide-editor-row">
            <Field
              aria-label={`Titre de la diapositive ${index + 1}`}
              placeholder={slide.kind === "countdown" ? "Légende" : "Titre"}
              value={slide.title ?? ""}
              onChange={(event) => change(index, { ...slide, title: event.target.value })}
            />
            {slide.kind === "countdown" ? (
              <label className="cr-slide-editor-minutes">
                <Field
                  type="number"
                  inputMode="numeric"
                  min={CountdownMinutes.min}
                  max={CountdownMinutes.max}
                  aria-label={`Durée de la diapositive ${index + 1}`}
                  data-testid="slide-editor-minutes"
                  value={countdownMinutes(slide)}
                  onChange={(event) => change(index, withCountdownMinutes(slide, event.target.value))}
                />
                <span>minutes</span>
              </label>
            ) : (
              <FieldArea
                className="cr-slide-editor-text"
                aria-label={`Texte de la diapositive ${index + 1}`}
                data-testid="slide-editor-text"
                rows={3}
                value={slide.text.lines.join("\n")}
                onChange={(event) => change(index, withTextLines(slide, event.target.value))}
              />
            )}
            {tooLarge && (
              <p className="cr-slide-editor-warning" role="alert" data-testid="slide-editor-too-large">
                {tooLarge}
              </p>
            )}
          </div>
        );
      })}
      <div className="cr-slide-editor-actions">
        {opened.kind === "announcement" && (
          <Button variant="ghost" data-testid="slide-editor-add" onClick={() => setSlides((held) => [...held, newAnnouncementSlide()])}>
            <Plus size={16} aria-hidden /> Diapositive
          </Button>
        )}
        <Button variant="primary" data-testid="slide-editor-save" disabled={saving} onClick={() => void save()}>
          <Save size={16} aria-hidden /> Enregistrer
        </Button>
      </div>
    </section>
  );
}
