// The paste dialog: pasted lyrics, a speech or plain text are split into
// slides while the operator types, previewed, and saved as a new song or as
// the new lyrics of the song it was opened for.
import { Sparkles } from "lucide-react";
import { memo, useDeferredValue, useMemo, useState } from "react";
import { lyricsToText } from "../../content/lyrics";
import type { Background, DualLayout, Item, Slide } from "../../content/model";
import { sectionColor } from "../../render/sectionColors";
import { Button, Field, FieldArea, FieldLabel, FieldSelect } from "../../ui";
import { DialogFrame } from "../../ui/DialogFrame";
import { effectivePasteTitle, pastedItem, pasteNotice, previewSections, previewSlides, sameSlideContent, splitPaste, type PasteModeChoice } from "../editing";
import { SlideThumbnail } from "../panels/SlideThumbnail";
import { useControlStore } from "../store";
import { hasTranslatedSlides, pairTranslation, translationToText, type TranslationPair } from "../translation";
import "./PasteDialog.css";

const LinesPerSlide = [2, 3, 4, 5, 6] as const;
const DefaultLinesPerSlide = 4;

const ModeChoices: readonly { value: PasteModeChoice; label: string }[] = [
  { value: "", label: "Détection auto" },
  { value: "song", label: "Chant" },
  { value: "prose", label: "Texte / discours" },
];

const TextPlaceholder = [
  "Collez ici…",
  "",
  "Couplet 1",
  "Première ligne",
  "Deuxième ligne",
  "",
  "Refrain",
  "…",
  "",
  "Les étiquettes sont facultatives : un bloc qui revient est reconnu comme refrain.",
].join("\n");

const TranslationPlaceholder = ["Traduction (facultatif)", "", "Verse 1", "First line", "", "Chorus", "…"].join("\n");

/** A language code as typed: short, lower case, letters and dashes. */
const languageCode = (typed: string, fallback: string) => typed.trim().toLowerCase().replace(/[^a-z-]/g, "").slice(0, 8) || fallback;

const PreviewBackground: Background = { type: "preset", id: "aurora" };

export function PasteDialog() {
  const target = useControlStore((s) => s.exportTarget);
  const items = useControlStore((s) => s.items);
  const editedId = target && "itemId" in target ? target.itemId : null;
  const edited = editedId !== null && Object.hasOwn(items, editedId) ? items[editedId] : undefined;
  // Keyed by the song: the text and options belong to one opening for one target.
  return <PasteDialogBody key={edited?.id ?? ""} edited={edited} />;
}

function PasteDialogBody({ edited: editedAtOpening }: { edited: Item | undefined }) {
  // The song as it was when the dialog opened: a later change of it must not reset the text.
  const [edited] = useState(editedAtOpening);
  const [text, setText] = useState(() => (edited ? lyricsToText(edited, { chords: true }) : ""));
  const [maxLines, setMaxLines] = useState(DefaultLinesPerSlide);
  const [mode, setMode] = useState<PasteModeChoice>("");
  const [title, setTitle] = useState("");
  const [saving, setSaving] = useState(false);
  const [translation, setTranslation] = useState(() => (edited && hasTranslatedSlides(edited) ? translationToText(edited) : ""));
  const [firstLang, setFirstLang] = useState(edited?.languages?.[0] ?? "fr");
  const [secondLang, setSecondLang] = useState(edited?.languages?.[1] ?? "en");
  const [layout, setLayout] = useState<DualLayout>(() => (edited?.slides.some((slide) => slide.dualLayout === "split") ? "split" : "stacked"));
  const languages: [string, string] = [languageCode(firstLang, "fr"), languageCode(secondLang, "en")];

  const { split, chords } = useMemo(() => splitPaste(text, { maxLines, mode: mode === "" ? undefined : mode }), [text, maxLines, mode]);
  const single = useMemo(() => previewSlides(split, chords), [split, chords]);
  const translated = translation.trim() !== "" && split.mode === "song";
  const [first, second] = languages;
  const paired = useMemo(() => (translated ? pairTranslation(single, translation, [first, second], layout) : null), [translated, single, translation, first, second, layout]);
  const preview = paired?.slides ?? single;
  const sections = useMemo(() => previewSections(preview), [preview]);
  // The cards may trail a keystroke behind the text area; the save always uses the current split.
  const shownPreview = useDeferredValue(preview);
  const effectiveTitle = effectivePasteTitle(title, split, edited?.title);
  const editing = edited !== undefined;
  const close = () => useControlStore.getState().open(null);

  const save = async () => {
    if (preview.length === 0 || saving) return;
    const { items, saveItem, notify, open } = useControlStore.getState();
    const current = edited && Object.hasOwn(items, edited.id) ? items[edited.id] : edited;
    const item = pastedItem(preview, effectiveTitle, current, Date.now(), paired ? languages : undefined);
    setSaving(true);
    try {
      await saveItem(item, !editing);
    } catch {
      // A failed save keeps the dialog open with its text.
      setSaving(false);
      return;
    }
    notify(pasteNotice(editing, effectiveTitle, item.slides.length));
    open(null);
  };

  return (
    <DialogFrame
      title={editing ? "Modifier les paroles" : "Smart Auto-Split & Paste"}
      subtitle="Collez un chant, un discours ou un texte brut : couplets, refrains et diapositives sont détectés tout seuls."
      icon={<Sparkles size={18} />}
      wide
      onClose={close}
    >
      <div className="cr-paste" data-testid="paste-dialog">
        <div className="cr-paste-source">
          <Field
            aria-label="Titre"
            data-testid="paste-title"
            placeholder={split.title ?? "Titre (détecté automatiquement)"}
            value={title}
            onChange={(event) => setTitle(event.target.value)}
          />
          <FieldArea
            className="cr-paste-text"
            aria-label="Texte"
            data-testid="paste-text"
            placeholder={TextPlaceholder}
            spellCheck={false}
            autoFocus
            value={text}
            onChange={(event) => setText(event.target.value)}
          />
          <div className="cr-paste-languages">
            <FieldLabel htmlFor="cr-paste-first-lang">Langue</FieldLabel>
            <Field id="cr-paste-first-lang" className="cr-paste-lang" data-testid="paste-first-lang" value={firstLang} onChange={(event) => setFirstLang(event.target.value)} />
            <FieldLabel htmlFor="cr-paste-second-lang">Traduction</FieldLabel>
            <Field id="cr-paste-second-lang" className="cr-paste-lang" data-testid="paste-second-lang" value={secondLang} onChange={(event) => setSecondLang(event.target.value)} />
            <FieldSelect aria-label="Disposition des deux langues" data-testid="paste-layout" value={layout} onChange={(event) => setLayout(event.target.value as DualLayout)}>
              <option value="stacked">Empilées</option>
              <option value="split">Côte à côte</option>
            </FieldSelect>
          </div>
          <FieldArea
            className="cr-paste-text cr-paste-translation"
            aria-label="Texte de la traduction"
            data-testid="paste-translation"
            placeholder={TranslationPlaceholder}
            spellCheck={false}
            value={translation}
            onChange={(event) => setTranslation(event.target.value)}
          />
          <div className="cr-paste-options">
            <div className="cr-paste-option">
              <FieldLabel htmlFor="cr-paste-lines">Lignes max / diapo</FieldLabel>
              <FieldSelect id="cr-paste-lines" data-testid="paste-lines" value={maxLines} onChange={(event) => setMaxLines(Number(event.target.value))}>
                {LinesPerSlide.map((count) => (
                  <option key={count} value={count}>
                    {count}
                  </option>
                ))}
              </FieldSelect>
            </div>
            <div className="cr-paste-option">
              <FieldSelect aria-label="Mode de découpage" data-testid="paste-mode" value={mode} onChange={(event) => setMode(event.target.value as PasteModeChoice)}>
                {ModeChoices.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </FieldSelect>
            </div>
          </div>
        </div>

        <div className="cr-paste-preview">
          <div className="cr-paste-summary" data-testid="paste-summary">
            <strong>{preview.length} diapositives</strong> <span>· {split.mode === "prose" ? "texte détecté" : "chant détecté"}</span>
          </div>
          {sections.length > 0 && (
            <div className="cr-paste-chips">
              {sections.map(({ section, label }) => (
                <span key={section} className="cr-paste-chip" style={{ color: sectionColor(section) }} data-testid="paste-chip">
                  {label}
                </span>
              ))}
            </div>
          )}
          {paired ? <TranslationPairs pairs={paired.pairs} notice={paired.notice} /> : null}
          {shownPreview.length === 0 ? (
            <p className="cr-paste-empty">L'aperçu apparaît ici pendant que vous collez.</p>
          ) : (
            <div className="cr-paste-grid" data-testid="paste-preview">
              {shownPreview.map((slide, index) => (
                <PreviewCard key={index} index={index} slide={slide} />
              ))}
            </div>
          )}
        </div>
      </div>

      <footer className="cr-paste-footer">
        <Button variant="ghost" data-testid="paste-cancel" onClick={close}>
          Annuler
        </Button>
        <Button variant="primary" data-testid="paste-save" disabled={preview.length === 0 || saving} onClick={() => void save()}>
          {editing ? "Mettre à jour" : "Créer les diapositives"}
        </Button>
      </footer>
    </DialogFrame>
  );
}

/** Which section got which translation, and what the two texts disagree on. */
function TranslationPairs({ pairs, notice }: { pairs: TranslationPair[]; notice: string | null }) {
  return (
    <div className="cr-paste-pairs" data-testid="paste-pairs">
      {notice ? (
        <p className="cr-paste-pairs-notice" role="status" data-testid="paste-translation-notice">
          {notice}
        </p>
      ) : null}
      {pairs.map((pair, index) => (
        <div key={index} className={pair.second === undefined ? "cr-paste-pair is-alone" : "cr-paste-pair"} data-testid="paste-pair">
          <span className="cr-paste-pair-label">{pair.label}</span>
          <span className="cr-paste-pair-first">{pair.first}</span>
          <span className="cr-paste-pair-second">{pair.second ?? "— sans traduction —"}</span>
        </div>
      ))}
    </div>
  );
}

interface PreviewCardProps {
  index: number;
  slide: Slide;
}

/** Each split hands in new records; a card whose slide reads the same is not drawn again. */
const PreviewCard = memo(
  function PreviewCard({ index, slide }: PreviewCardProps) {
    const color = sectionColor(slide.section);
    return (
      <figure className="cr-paste-card" data-testid="paste-card">
        <span className="cr-paste-card-bar" style={{ background: color }} />
        <SlideThumbnail slide={slide} fallback={PreviewBackground} />
        <figcaption className="cr-paste-card-caption">
          {index + 1}. {slide.label}
        </figcaption>
      </figure>
    );
  },
  (before, after) => before.index === after.index && sameSlideContent(before.slide, after.slide),
);
