// The song import: files, a whole folder or zip archives from other programs,
// read in the import worker so the control room keeps drawing; at the end,
// what came in, what was already there and what could not be read, and why.
import { FileUp, FolderUp, Music } from "lucide-react";
import { useRef, useState, type ChangeEvent, type DragEvent } from "react";
import { progressText, songFingerprint, summaryText, type SongImportProgress, type SongImportResult } from "../../content/songs/songImport";
import { SongFileEndings } from "../../content/songs/songFormats";
import { importSongs, type SongFileInput } from "../../content/songs/songImportRun";
import { Button } from "../../ui";
import { DialogFrame } from "../../ui/DialogFrame";
import { useControlStore } from "../store";
import "./SongImportDialog.css";

const FileChooserAccept = [...SongFileEndings, ".zip", ".db"].join(",");

export const SongImportTexts = {
  title: "Importer des chants",
  subtitle:
    "OpenLyrics, OpenSong, ChordPro, SongSelect, VideoPsalm, SongBeamer, ProPresenter, EasyWorship (Songs.db et SongWords.db ensemble), texte brut, ou une archive .zip.",
  failed: (message: string) => `Import impossible : ${message}`,
} as const;

type Phase = { kind: "choosing" } | { kind: "running"; progress: SongImportProgress | null } | { kind: "done"; result: SongImportResult };

/** The chosen files as the worker takes them, with the folders they came in. */
function chosenFiles(list: FileList | readonly File[]): SongFileInput[] {
  return Array.from(list, (file) => ({ name: file.webkitRelativePath || file.name, blob: file }));
}

export function SongImportDialog() {
  const [phase, setPhase] = useState<Phase>({ kind: "choosing" });
  const [error, setError] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const running = phase.kind === "running";
  const close = () => {
    if (!running) useControlStore.getState().open(null);
  };

  const run = async (files: SongFileInput[]) => {
    if (files.length === 0 || running) return;
    setError(null);
    setPhase({ kind: "running", progress: null });
    const { items, importItems, notify } = useControlStore.getState();
    const existing = Object.values(items)
      .filter((item) => item.kind === "song")
      .map(songFingerprint);
    try {
      const result = await importSongs(files, existing, (progress) => setPhase({ kind: "running", progress }));
      await importItems(result.items);
      setPhase({ kind: "done", result });
      notify(summaryText(result), result.failures.length > 0 ? "warn" : "ok");
    } catch (reason) {
      setError(SongImportTexts.failed(reason instanceof Error ? reason.message : String(reason)));
      setPhase({ kind: "choosing" });
    }
  };

  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = event.target.files ? chosenFiles(event.target.files) : [];
    // The same choice again must fire again.
    event.target.value = "";
    void run(files);
  };

  const dropped = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    void run(chosenFiles(Array.from(event.dataTransfer.files)));
  };

  return (
    <DialogFrame title={SongImportTexts.title} subtitle={SongImportTexts.subtitle} icon={<Music size={18} />} onClose={close}>
      <div className="cr-song-import" data-testid="song-import">
        <div
          className={`cr-song-import-drop${dragging ? " is-over" : ""}`}
          onDragOver={(event) => {
            event.preventDefault();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={dropped}
        >
          <p>Déposez ici des fichiers, un dossier ou une archive .zip, ou choisissez-les :</p>
          <div className="cr-song-import-choose">
            <Button variant="primary" disabled={running} data-testid="song-import-files" onClick={() => filesInput.current?.click()}>
              <FileUp size={15} /> Choisir des fichiers…
            </Button>
            <Button variant="soft" disabled={running} data-testid="song-import-folder" onClick={() => folderInput.current?.click()}>
              <FolderUp size={15} /> Choisir un dossier…
            </Button>
          </div>
          <input ref={filesInput} type="file" multiple hidden accept={FileChooserAccept} data-testid="song-import-input" onChange={chosen} />
          <input
            ref={folderInput}
            type="file"
            hidden
            data-testid="song-import-folder-input"
            onChange={chosen}
            {...{ webkitdirectory: "", directory: "" }}
          />
        </div>
        {error ? (
          <p className="cr-song-import-error" role="alert" data-testid="song-import-error">
            {error}
          </p>
        ) : null}
        {phase.kind === "running" ? <ImportProgress progress={phase.progress} /> : null}
        {phase.kind === "done" ? <ImportSummary result={phase.result} onClose={close} /> : null}
      </div>
    </DialogFrame>
  );
}

function ImportProgress({ progress }: { progress: SongImportProgress | null }) {
  const share = progress && progress.total > 0 ? progress.done / progress.total : 0;
  return (
    <div className="cr-song-import-progress" role="status" data-testid="song-import-progress">
      <span>{progress ? progressText(progress) : "Lecture des fichiers…"}</span>
      <div className="cr-song-import-track">
        <div className="cr-song-import-bar" style={{ width: `${Math.round(share * 100)}%` }} />
      </div>
    </div>
  );
}

function ImportSummary({ result, onClose }: { result: SongImportResult; onClose: () => void }) {
  return (
    <div className="cr-song-import-summary" data-testid="song-import-summary">
      <p className="cr-song-import-counts" data-testid="song-import-counts">
        {summaryText(result)}
      </p>
      {result.failures.length > 0 ? (
        <ul className="cr-song-import-failures" data-testid="song-import-failures">
          {result.failures.map((failure, at) => (
            <li key={`${failure.name}-${at}`}>
              <strong>{failure.name}</strong> : {failure.message}
            </li>
          ))}
        </ul>
      ) : null}
      <div className="cr-song-import-end">
        <Button variant="primary" data-testid="song-import-close" onClick={onClose}>
          Fermer
        </Button>
      </div>
    </div>
  );
}
