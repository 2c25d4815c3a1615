// The verse card tab: the card drawn live on the left, its passage, format,
// look and languages on the right, and the PNG and JPEG downloads.
import { Download } from "lucide-react";
import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { Slide } from "../content/model";
import { BackgroundPresets, type BackgroundPreset } from "../render/backgroundPresets";
import { Button, FieldLabel, FieldSelect } from "../ui";
import { Spinner } from "../ui/Spinner";
import type { SaveFile } from "./downloadFile";
import { CardFormatKeys, CardFormats, cardFileName, drawVerseCard, encodeCard, type CardFormat, type CardImageType, type DrawnCard } from "./verseCard";
import "./VerseCardDesigner.css";

const presetEntries = Object.entries(BackgroundPresets) as [string, BackgroundPreset][];

function swatchStyle(preset: BackgroundPreset): CSSProperties {
  const [one, two] = preset.blobs;
  return {
    background: `radial-gradient(circle at 25% 20%, ${one}, transparent 65%), radial-gradient(circle at 80% 80%, ${two}, transparent 60%), ${preset.base}`,
  };
}

export interface VerseCardDesignerProps {
  slides: Slide[];
  brand: string;
  save: SaveFile;
}

export function VerseCardDesigner({ slides, brand, save }: VerseCardDesignerProps) {
  const [chosen, setChosen] = useState(0);
  const [format, setFormat] = useState<CardFormat>("square");
  const [theme, setTheme] = useState("aurora");
  const [bilingual, setBilingual] = useState(true);
  const [busy, setBusy] = useState(false);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // The last draw: a download waits for it, so the file is the card shown.
  const drawing = useRef<Promise<DrawnCard | undefined>>(Promise.resolve(undefined));

  const index = Math.min(chosen, slides.length - 1);
  const slide = index >= 0 ? slides[index] : undefined;

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !slide) return;
    const secondary = bilingual ? slide.secondary : undefined;
    drawing.current = drawVerseCard(canvas, { format, theme, primary: slide.text, secondary, brand }).then((drawn) => {
      // Read by the browser tests: what the fitting chose.
      canvas.dataset.mainSize = String(drawn.main.size);
      canvas.dataset.mainLines = String(drawn.main.lines.length);
      canvas.dataset.secondSize = drawn.second ? String(drawn.second.size) : "";
      canvas.dataset.versions = drawn.versions;
      canvas.dataset.drawn = `${slide.id}|${format}|${theme}|${bilingual}|${brand}`;
      return drawn;
    });
  }, [slide, format, theme, bilingual, brand]);

  if (!slide) return null;
  const size = CardFormats[format];

  const download = async (type: CardImageType) => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    setBusy(true);
    try {
      await drawing.current;
      const blob = await encodeCard(canvas, type);
      if (blob) await save(blob, cardFileName(slide.text.reference, format, type));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="ex-card" data-testid="verse-card-designer">
      <div className="ex-card-stage">
        <canvas ref={canvasRef} className="ex-card-canvas" style={{ aspectRatio: `${size.width} / ${size.height}` }} data-testid="verse-card-canvas" />
      </div>
      <div className="ex-card-controls">
        {slides.length > 1 && (
          <div className="ex-card-field">
            <FieldLabel htmlFor="ex-card-verse">Verset</FieldLabel>
            <FieldSelect id="ex-card-verse" value={index} onChange={(event) => setChosen(Number(event.target.value))} data-testid="verse-card-slide">
              {slides.map((entry, position) => (
                <option key={entry.id} value={position}>
                  {entry.text.reference ?? ""}
                </option>
              ))}
            </FieldSelect>
          </div>
        )}
        <div className="ex-card-field">
          <span className="cv-field-label">Format</span>
          <div className="ex-card-formats">
            {CardFormatKeys.map((key) => (
              <button
                key={key}
                type="button"
                className="ex-card-format"
                aria-pressed={key === format}
                data-testid={`verse-card-format-${key}`}
                onClick={() => setFormat(key)}
              >
                <span className="ex-card-format-label">{CardFormats[key].label}</span>
                <span className="ex-card-format-hint">{CardFormats[key].hint}</span>
              </button>
            ))}
          </div>
        </div>
        <div className="ex-card-field">
          <span className="cv-field-label">Ambiance</span>
          <div className="ex-card-swatches">
            {presetEntries.map(([key, preset]) => (
              <button
                key={key}
                type="button"
                className="ex-card-swatch"
                title={preset.name}
                aria-label={preset.name}
                aria-pressed={key === theme}
                style={swatchStyle(preset)}
                data-testid={`verse-card-theme-${key}`}
                onClick={() => setTheme(key)}
              />
            ))}
          </div>
        </div>
        {slide.secondary && (
          <label className="ex-card-bilingual">
            <input type="checkbox" checked={bilingual} onChange={(event) => setBilingual(event.target.checked)} data-testid="verse-card-bilingual" />
            Bilingue ({slide.text.version ?? ""} + {slide.secondary.version ?? ""})
          </label>
        )}
        <div className="ex-action-row">
          <Button variant="primary" disabled={busy} onClick={() => void download("png")} data-testid="verse-card-png">
            {busy ? <Spinner size={16} /> : <Download size={16} aria-hidden />}
            PNG
          </Button>
          <Button disabled={busy} onClick={() => void download("jpg")} data-testid="verse-card-jpg">
            <Download size={16} aria-hidden />
            JPG
          </Button>
        </div>
        <p className="ex-card-note">
          {size.width} × {size.height} px · généré sur cet ordinateur, hors ligne.
        </p>
      </div>
    </div>
  );
}
