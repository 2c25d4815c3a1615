// A text export shown before it is saved: an optional switch to a second text,
// the text itself, its download and a copy to the clipboard.
import { Copy, Download } from "lucide-react";
import { useState } from "react";
import { Button, FieldArea } from "../ui";
import type { SaveFile } from "./downloadFile";

export interface ExportText {
  text: string;
  fileName: string;
}

export interface ExportTextPanelProps extends ExportText {
  alternative?: ExportText & { label: string };
  save: SaveFile;
}

export function ExportTextPanel({ text, fileName, alternative, save }: ExportTextPanelProps) {
  const [useAlternative, setUseAlternative] = useState(false);
  const chosen = useAlternative && alternative ? alternative : { text, fileName };
  const copy = () => {
    // Where the browser offers no clipboard (an insecure page, say), nothing happens.
    navigator.clipboard?.writeText(chosen.text).catch(() => {});
  };
  return (
    <div className="ex-text-panel">
      {alternative && (
        <div className="ex-switch" role="group" data-testid="export-text-switch">
          <button type="button" className="ex-switch-option" aria-pressed={!useAlternative} onClick={() => setUseAlternative(false)}>
            Cet élément
          </button>
          <button type="button" className="ex-switch-option" aria-pressed={useAlternative} onClick={() => setUseAlternative(true)}>
            {alternative.label}
          </button>
        </div>
      )}
      <FieldArea className="ex-text" readOnly value={chosen.text} data-testid="export-text" data-file-name={chosen.fileName} />
      <div className="ex-action-row">
        <Button variant="primary" data-testid="export-text-download" onClick={() => void save(new Blob([chosen.text], { type: "text/plain;charset=utf-8" }), chosen.fileName)}>
          <Download size={16} aria-hidden />
          Télécharger
        </Button>
        <Button data-testid="export-text-copy" onClick={copy}>
          <Copy size={16} aria-hidden />
          Copier
        </Button>
      </div>
    </div>
  );
}
