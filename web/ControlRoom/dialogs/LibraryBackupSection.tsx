// The settings dialog's backup: the library saved as one file, read back from
// such a file or from the local server's daily copies, and the songs exported
// as OpenLyrics for other programs.
import { DatabaseBackup, Download, History, Music, Upload } from "lucide-react";
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { version } from "../../../package.json";
import { backupFileName, describeCounts, type BackupCounts, type BackupManifest } from "../../content/backup/backupFile";
import { backupLibrary, restoreLibrary } from "../../content/backup/libraryBackup";
import { fetchServerBackup, listServerBackups, type ServerBackup } from "../../content/backup/serverCopies";
import { allItems } from "../../content/db";
import { SavedFileTexts, downloadFile, saveMadeFile, type SaveFile } from "../../export/downloadFile";
import { openLyricsFileName, openLyricsZip } from "../../export/openLyrics";
import { isCloudMode } from "../../live/rooms";
import { serverBase } from "../../live/serverBase";
import { Button } from "../../ui";
import { Spinner } from "../../ui/Spinner";
import { useControlStore } from "../store";

const frenchDate = new Intl.DateTimeFormat("fr-FR", { day: "numeric", month: "long", year: "numeric" });
const frenchSize = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 1 });

/** "2027-01-05" as "5 janvier 2027", read as a local day. */
export function dayText(date: string): string {
  const [year, month, day] = date.split("-").map(Number);
  return frenchDate.format(new Date(year, month - 1, day));
}

export function sizeText(bytes: number): string {
  if (bytes < 1024 * 1024) return `${frenchSize.format(Math.max(1, Math.round(bytes / 1024)))} Ko`;
  return `${frenchSize.format(bytes / (1024 * 1024))} Mo`;
}

export const BackupTexts = {
  heading: "Sauvegarde",
  note: "Un seul fichier : les éléments, la liste du culte, les Bibles installées, les réglages et la liste des médias (les fichiers des médias restent sur le serveur).",
  save: "Sauvegarder la bibliothèque",
  restore: "Restaurer une sauvegarde",
  exportSongs: "Exporter les chants (OpenLyrics)",
  copiesHeading: "Copies automatiques du serveur",
  copiesNote: "La régie envoie une copie au serveur chaque jour ; il garde les 7 dernières.",
  noCopies: "Aucune copie pour l'instant.",
  restoreCopy: "Restaurer",
  question: (when: string, current: BackupCounts, held: BackupCounts) =>
    `Restaurer la sauvegarde ${when} ?\n\nToute la bibliothèque actuelle (${describeCounts(current)}) sera remplacée par celle de la sauvegarde (${describeCounts(held)}). Cette opération ne peut pas être annulée.`,
  restored: (counts: BackupCounts) => `Bibliothèque restaurée : ${describeCounts(counts)}`,
  failed: (reason: string) => `Restauration impossible : ${reason}`,
  noSongs: "Aucun chant à exporter.",
} as const;

const reasonOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** What the library holds now, as the store has it: what a restore would replace. */
function currentCounts(): BackupCounts {
  const { items, playlist, bibles, media } = useControlStore.getState();
  const list = Object.values(items);
  return { items: list.length, songs: list.filter((item) => item.kind === "song").length, playlists: playlist.itemIds.length > 0 ? 1 : 0, bibles: bibles.length, settings: 0, media: media.length };
}

function whenOf(manifest: BackupManifest, fallback: string): string {
  return manifest.createdAt > 0 ? `du ${frenchDate.format(new Date(manifest.createdAt))}` : fallback;
}

function ServerCopies({ busy, onRestore }: { busy: boolean; onRestore: (copy: ServerBackup) => void }) {
  const [copies, setCopies] = useState<ServerBackup[] | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    listServerBackups(serverBase())
      .then((list) => live && setCopies(list))
      .catch((failure: unknown) => live && setProblem(reasonOf(failure)));
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="cr-settings-copies" data-testid="settings-backup-copies">
      <h4 className="cr-settings-subheading">
        <History size={14} aria-hidden="true" /> {BackupTexts.copiesHeading}
      </h4>
      <p className="cr-settings-note">{BackupTexts.copiesNote}</p>
      {problem ? <p className="cr-settings-note">{problem}</p> : null}
      {copies === null && !problem ? <Spinner /> : null}
      {copies?.length === 0 ? <p className="cr-settings-note">{BackupTexts.noCopies}</p> : null}
      {copies && copies.length > 0 ? (
        <ul className="cr-settings-copy-list">
          {copies.map((copy) => (
            <li key={copy.name} className="cr-settings-copy">
              <span>
                {dayText(copy.date)} · {sizeText(copy.size)}
              </span>
              <Button variant="ghost" disabled={busy} onClick={() => onRestore(copy)} data-testid={`settings-backup-copy-${copy.date}`}>
                {BackupTexts.restoreCopy}
              </Button>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function LibraryBackupSection() {
  const [busy, setBusy] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);
  const notify = useControlStore((s) => s.notify);
  const save: SaveFile = (blob, fileName) => downloadFile(blob, fileName, notify);

  const saveBackup = () => {
    setBusy(true);
    void saveMadeFile(async () => new Blob([(await backupLibrary()) as BlobPart], { type: "application/zip" }), backupFileName(new Date()), save, notify).finally(() => setBusy(false));
  };

  const exportSongs = () => {
    setBusy(true);
    void (async () => {
      const items = await allItems();
      if (!items.some((item) => item.kind === "song")) return notify(BackupTexts.noSongs, "warn");
      const make = async () => new Blob([openLyricsZip(items, version).zip as BlobPart], { type: "application/zip" });
      await saveMadeFile(make, openLyricsFileName(new Date()), save, notify);
    })()
      .catch((failure: unknown) => notify(SavedFileTexts.makeFailed(openLyricsFileName(new Date()), reasonOf(failure)), "warn"))
      .finally(() => setBusy(false));
  };

  const restore = async (read: () => Promise<Uint8Array>, when: string) => {
    setBusy(true);
    try {
      const result = await restoreLibrary(await read(), (manifest) => window.confirm(BackupTexts.question(whenOf(manifest, when), currentCounts(), manifest.counts)));
      if (result.status === "refused") notify(result.message, "warn");
      if (result.status !== "restored") return;
      await useControlStore.getState().reloadLibrary();
      notify(BackupTexts.restored(result.counts));
    } catch (failure) {
      notify(BackupTexts.failed(reasonOf(failure)), "warn");
    } finally {
      setBusy(false);
    }
  };

  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (file) void restore(async () => new Uint8Array(await file.arrayBuffer()), `« ${file.name} »`);
  };

  return (
    <section className="cr-settings-section" data-testid="settings-backup">
      <h3 className="cr-settings-heading">
        <DatabaseBackup size={15} aria-hidden="true" /> {BackupTexts.heading}
      </h3>
      <p className="cr-settings-note">{BackupTexts.note}</p>
      <div className="cr-settings-backup-actions">
        <Button onClick={saveBackup} disabled={busy} data-testid="settings-backup-save">
          <Download size={15} aria-hidden="true" /> {BackupTexts.save}
        </Button>
        <Button onClick={() => chooser.current?.click()} disabled={busy} data-testid="settings-backup-restore">
          <Upload size={15} aria-hidden="true" /> {BackupTexts.restore}
        </Button>
        <Button onClick={exportSongs} disabled={busy} data-testid="settings-backup-openlyrics">
          <Music size={15} aria-hidden="true" /> {BackupTexts.exportSongs}
        </Button>
        <input ref={chooser} type="file" accept=".zip,application/zip" hidden onChange={chosen} data-testid="settings-backup-file" />
      </div>
      {isCloudMode() ? null : <ServerCopies busy={busy} onRestore={(copy) => void restore(() => fetchServerBackup(serverBase(), copy.name), `du ${dayText(copy.date)}`)} />}
    </section>
  );
}
