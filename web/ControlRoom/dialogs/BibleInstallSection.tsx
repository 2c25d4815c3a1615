// The settings dialog's Bibles: the installed versions, and the import of one
// file, several files or zip archives. Files go to the import worker unread,
// so the control room keeps drawing while a whole Bible is parsed.
import { BookOpen, Trash2, Upload } from "lucide-react";
import { Fragment, useRef, useState, type ChangeEvent } from "react";
import type { BibleBundleResult, SkippedBibleFile } from "../../content/bible/bibleBundle";
import { BibleFileEndings, type BibleImportResult } from "../../content/bible/bibleFormats";
import { importBibleFiles, type BibleImportProgress } from "../../content/bible/bibleImport";
import { bibleCode, importFailureMessage } from "../../content/bible/importedBible";
import { countVerses, knownVersions, type BibleVersion } from "../../content/model";
import { Button, Field, FieldSelect } from "../../ui";
import { Spinner } from "../../ui/Spinner";
import { useControlStore } from "../store";
import "./BibleInstallSection.css";

export const BibleLanguages = ["fr", "en", "ln", "sw", "kg", "lu", "es", "pt", "de", "nl"] as const;

const FileChooserAccept = [...BibleFileEndings, ".zip"].join(",");

export const BibleInstallTexts = {
  help: `JSON, XML (Zefania, OSIS), USFM. Versions libres : ${knownVersions.map((version) => version.code).join(", ")}. Pour Semeur, NBS, BFC, PDV, NIV, ESV… importez un fichier dont vous détenez la licence.`,
  bundleHelp: "Plusieurs livres USFM, ou une archive .zip, forment une seule version.",
  deleteQuestion: (code: string) => `Supprimer ${code} ?`,
  replaceQuestion: (code: string) => `Une version ${code} existe déjà. La remplacer ?`,
  failed: (message: string) => `Import impossible : ${message}`,
  deleteFailed: "Suppression impossible",
} as const;

// The engine's own French grouping (a narrow no-break space between thousands).
const frenchNumber = new Intl.NumberFormat("fr-FR");
export const formatVerseCount = (count: number) => frenchNumber.format(count);

export function versionDetails(version: BibleVersion): string {
  const line = `${version.lang.toUpperCase()} · ${formatVerseCount(countVerses(version))} versets · ${version.source}`;
  return version.license ? `${line} · ${version.license}` : line;
}

// A notice is read in a few seconds: past three names, only how many more.
const ShownNames = 3;
function fileNames(files: readonly SkippedBibleFile[]): string {
  const names = files.slice(0, ShownNames).map((file) => file.name);
  const more = files.length - names.length;
  return more > 0 ? `${names.join(", ")} et ${more} autre${more > 1 ? "s" : ""}` : names.join(", ");
}

/** The notice after a choice that gave no version at all. */
export function nothingImportedNotice(skipped: readonly SkippedBibleFile[]): string {
  if (skipped.length === 1) return BibleInstallTexts.failed(skipped[0].message);
  return BibleInstallTexts.failed(`aucun verset trouvé (${fileNames(skipped)}).`);
}

/** The notice after the written versions, naming the files set aside. */
export function importedNotice(written: readonly BibleImportResult[], skipped: readonly SkippedBibleFile[]): string {
  const [first] = written;
  const done =
    written.length === 1
      ? `${first.bible.code} importée (${first.format.toUpperCase()}) · ${formatVerseCount(countVerses(first.bible))} versets`
      : `${written.length} versions importées : ${written.map((result) => result.bible.code).join(", ")}`;
  if (skipped.length === 0) return done;
  return `${done} · ${skipped.length > 1 ? "ignorés" : "ignoré"} : ${fileNames(skipped)}`;
}

export function BibleInstallSection() {
  const bibles = useControlStore((s) => s.bibles);
  return (
    <section className="cr-bibles" data-testid="bible-install">
      <h3 className="cr-settings-heading">
        <BookOpen size={15} aria-hidden="true" /> Bibles installées
      </h3>
      {bibles.length === 0 ? (
        <p className="cr-bibles-none">Aucune version installée.</p>
      ) : (
        <ul className="cr-bibles-list" data-testid="bible-list">
          {bibles.map((version) => (
            <BibleRow key={version.code} version={version} />
          ))}
        </ul>
      )}
      <ImportBox />
    </section>
  );
}

function BibleRow({ version }: { version: BibleVersion }) {
  const remove = () => {
    const { removeBible, notify } = useControlStore.getState();
    if (!window.confirm(BibleInstallTexts.deleteQuestion(version.code))) return;
    removeBible(version.code).catch(() => notify(BibleInstallTexts.deleteFailed, "warn"));
  };
  return (
    <li className="cr-bibles-row" data-testid="bible-row" data-code={version.code}>
      <span className="cr-bibles-code">{version.code}</span>
      <div className="cr-bibles-text">
        <div className="cr-bibles-name">{version.name}</div>
        <div className="cr-bibles-details">{versionDetails(version)}</div>
      </div>
      <button type="button" className="cr-bibles-delete" aria-label={`Supprimer ${version.code}`} title={`Supprimer ${version.code}`} onClick={remove}>
        <Trash2 size={15} aria-hidden="true" />
      </button>
    </li>
  );
}

/** Whether a choice is more than one plain file, and so shows how far it got. */
const isBundle = (files: readonly File[]) => files.length > 1 || files.some((file) => /\.zip$/i.test(file.name));

function ImportBox() {
  const [code, setCode] = useState("");
  const [name, setName] = useState("");
  const [lang, setLang] = useState<string>("fr");
  const [running, setRunning] = useState(false);
  // Only for several files or an archive; null until the worker has counted them.
  const [progress, setProgress] = useState<BibleImportProgress | null>(null);
  const [showProgress, setShowProgress] = useState(false);
  const [setAside, setSetAside] = useState<SkippedBibleFile[]>([]);
  const chooser = useRef<HTMLInputElement>(null);

  const run = async (files: File[]) => {
    const { notify } = useControlStore.getState();
    const bundle = isBundle(files);
    setRunning(true);
    setShowProgress(bundle);
    setProgress(null);
    setSetAside([]);
    try {
      const values = { code: code === "" ? undefined : code, name: name === "" ? undefined : name, lang };
      const result: BibleBundleResult = await importBibleFiles(
        files.map((file) => ({ name: file.name, blob: file })),
        values,
        bundle ? setProgress : undefined,
      );
      if (bundle) setSetAside(result.skipped);
      if (result.versions.length === 0) {
        notify(nothingImportedNotice(result.skipped), "warn");
        return;
      }
      const written: BibleImportResult[] = [];
      for (const imported of result.versions) {
        const { bibles, addBible } = useControlStore.getState();
        const taken = bibles.some((held) => held.code === imported.bible.code);
        if (taken && !window.confirm(BibleInstallTexts.replaceQuestion(imported.bible.code))) continue;
        await addBible(imported.bible);
        written.push(imported);
      }
      // Every version declined: nothing written, and the fields stay for another try.
      if (written.length === 0) return;
      notify(importedNotice(written, result.skipped), result.skipped.length > 0 ? "warn" : "ok");
      setCode("");
      setName("");
    } catch (error) {
      notify(BibleInstallTexts.failed(importFailureMessage(error)), "warn");
    } finally {
      setRunning(false);
      setShowProgress(false);
      setProgress(null);
      // So that choosing the same file again fires a change.
      if (chooser.current) chooser.current.value = "";
    }
  };

  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    if (files.length > 0 && !running) void run(files);
  };

  return (
    <div className="cr-bibles-import" data-testid="bible-import">
      <div className="cr-bibles-import-title">Importer une version</div>
      <p className="cr-bibles-help">{BibleInstallTexts.help}</p>
      <p className="cr-bibles-help">{BibleInstallTexts.bundleHelp}</p>
      <div className="cr-bibles-fields">
        <Field
          className="cr-bibles-code-field"
          placeholder="Code"
          aria-label="Code"
          value={code}
          onChange={(event) => setCode(bibleCode(event.target.value))}
          data-testid="bible-code"
        />
        <Field placeholder="Nom (facultatif)" aria-label="Nom (facultatif)" value={name} onChange={(event) => setName(event.target.value)} data-testid="bible-name" />
        <FieldSelect className="cr-bibles-lang" aria-label="Langue" value={lang} onChange={(event) => setLang(event.target.value)} data-testid="bible-lang">
          {BibleLanguages.map((value) => (
            <option key={value} value={value}>
              {value}
            </option>
          ))}
        </FieldSelect>
      </div>
      <Button variant="primary" className="cr-bibles-choose" disabled={running} onClick={() => chooser.current?.click()} data-testid="bible-choose">
        {running ? <Spinner size={15} /> : <Upload size={15} aria-hidden="true" />} Choisir un fichier…
      </Button>
      <input ref={chooser} type="file" multiple hidden accept={FileChooserAccept} onChange={chosen} data-testid="bible-file" />
      {running && showProgress ? <ImportProgress progress={progress} /> : null}
      {setAside.length > 0 ? <SetAsideFiles files={setAside} /> : null}
    </div>
  );
}

/** The files a choice set aside, one line per reason: often many files for the same one. */
function SetAsideFiles({ files }: { files: readonly SkippedBibleFile[] }) {
  const byReason = new Map<string, string[]>();
  for (const file of files) byReason.set(file.message, [...(byReason.get(file.message) ?? []), file.name]);
  return (
    <div className="cr-bibles-skipped" data-testid="bible-skipped">
      <div className="cr-bibles-skipped-title">
        {files.length > 1 ? `${files.length} fichiers ignorés` : "1 fichier ignoré"}
      </div>
      <ul>
        {[...byReason].map(([reason, names]) => (
          <li key={reason}>
            <span className="cr-bibles-skipped-reason">{reason}</span>
            <span className="cr-bibles-skipped-names">
              {names.map((name, index) => (
                // Lines break between names only: file names are full of hyphens the browser would break at.
                <Fragment key={index}>
                  {index > 0 ? ", " : null}
                  <span className="cr-bibles-skipped-name">{name}</span>
                </Fragment>
              ))}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function ImportProgress({ progress }: { progress: BibleImportProgress | null }) {
  const share = progress && progress.total > 0 ? progress.done / progress.total : 0;
  return (
    <div className="cr-bibles-progress" role="status" data-testid="bible-progress" data-done={progress?.done} data-total={progress?.total}>
      <div className="cr-bibles-progress-text">
        <span>Lecture des fichiers…</span>
        {progress ? (
          <span className="cr-bibles-progress-count">
            {progress.done} / {progress.total}
          </span>
        ) : null}
      </div>
      <div className="cr-bibles-progress-track">
        <div className="cr-bibles-progress-bar" style={{ transform: `scaleX(${share})` }} />
      </div>
    </div>
  );
}
