// "Publier & exporter": the item (or one scripture slide) taken out of the
// system as a verse card, a PDF, Markdown, an HTML slideshow or its JSON record.
// Everything is made in this page, then saved by the desktop host or handed to
// the browser as a download.
import { Braces, FileCode, FileText, Image, Presentation, Share2, type LucideIcon } from "lucide-react";
import { useMemo, useState } from "react";
import type { Item, Playlist, Slide } from "../content/model";
import { DialogFrame } from "../ui/DialogFrame";
import { downloadFile, saveMadeFile, type Notify, type SaveFile } from "./downloadFile";
import { ExportActions } from "./ExportActions";
import { ExportFileNames, itemRecordJson, itemsToMarkdown, playlistItems } from "./exportText";
import { ExportTextPanel } from "./ExportTextPanel";
import { orderOfServicePdf } from "./orderOfServicePdf";
import { itemSlideshowHtml } from "./slideshowHtml";
import { VerseCardDesigner } from "./VerseCardDesigner";
import "./ExportDialog.css";

export type ExportTab = "card" | "pdf" | "md" | "html" | "json";

const Tabs: readonly { id: ExportTab; label: string; Icon: LucideIcon }[] = [
  { id: "card", label: "Carte verset", Icon: Image },
  { id: "pdf", label: "PDF", Icon: FileText },
  { id: "md", label: "Markdown / texte", Icon: FileCode },
  { id: "html", label: "Diaporama HTML", Icon: Presentation },
  { id: "json", label: "JSON", Icon: Braces },
];

/** The target slide alone, else the item's scripture slides. */
export function cardSlides(item: Item | undefined, slide: Slide | undefined): Slide[] {
  if (slide) return [slide];
  return item ? item.slides.filter((entry) => entry.kind === "scripture") : [];
}

/** The tabs shown, in order: the card one needs a card slide, the others an item. */
export function exportTabs(hasItem: boolean, cardCount: number): ExportTab[] {
  return Tabs.map((tab) => tab.id).filter((id) => (id === "card" ? cardCount > 0 : hasItem));
}

export interface ExportDialogProps {
  /** The item taken out, if any. */
  item: Item | undefined;
  /** One scripture slide taken out alone. */
  slide: Slide | undefined;
  playlist: Playlist;
  items: Record<string, Item>;
  brand: string;
  /** Where the notices of saved files go. */
  notify: Notify;
  onClose: () => void;
}

export function ExportDialog({ item, slide, playlist, items, brand, notify, onClose }: ExportDialogProps) {
  const slides = useMemo(() => cardSlides(item, slide), [item, slide]);
  const save = useMemo<SaveFile>(() => (blob, fileName) => downloadFile(blob, fileName, notify), [notify]);
  const subtitle = item?.title ?? slide?.text.reference ?? "";
  return (
    <DialogFrame title="Publier & exporter" subtitle={subtitle} icon={<Share2 size={18} aria-hidden />} wide onClose={onClose}>
      {/* Keyed by the target: a new opening starts on its first tab. */}
      <ExportBody key={item?.id ?? slide?.id ?? ""} item={item} slides={slides} playlist={playlist} items={items} brand={brand} save={save} notify={notify} />
    </DialogFrame>
  );
}

interface ExportBodyProps {
  item: Item | undefined;
  slides: Slide[];
  playlist: Playlist;
  items: Record<string, Item>;
  brand: string;
  save: SaveFile;
  notify: Notify;
}

function ExportBody({ item, slides, playlist, items, brand, save, notify }: ExportBodyProps) {
  const tabs = exportTabs(item !== undefined, slides.length);
  const [tab, setTab] = useState<ExportTab>(slides.length > 0 ? "card" : "pdf");
  const shown = tabs.includes(tab) ? tab : tabs[0];
  return (
    <div className="ex-dialog" data-testid="export-dialog">
      <div className="ex-tabs" role="tablist">
        {Tabs.filter((entry) => tabs.includes(entry.id)).map(({ id, label, Icon }) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={id === shown}
            className="ex-tab"
            data-testid={`export-tab-${id}`}
            onClick={() => setTab(id)}
          >
            <Icon size={15} aria-hidden />
            {label}
          </button>
        ))}
      </div>
      <div className="ex-content" role="tabpanel" data-tab={shown}>
        {shown === "card" && <VerseCardDesigner slides={slides} brand={brand} save={save} />}
        {item && shown !== "card" && shown !== undefined && <ItemExport tab={shown} item={item} playlist={playlist} items={items} save={save} notify={notify} />}
      </div>
    </div>
  );
}

interface ItemExportProps {
  tab: Exclude<ExportTab, "card">;
  item: Item;
  playlist: Playlist;
  items: Record<string, Item>;
  save: SaveFile;
  notify: Notify;
}

function ItemExport({ tab, item, playlist, items, save, notify }: ItemExportProps) {
  const programme = useMemo(() => playlistItems(playlist, items), [playlist, items]);
  const savePdf = (entries: Item[], title: string) => void saveMadeFile(() => orderOfServicePdf(entries, title), ExportFileNames.pdf(title), save, notify);
  switch (tab) {
    case "pdf":
      return (
        <ExportActions
          text="Feuille de culte ou notes de prédication, prête à imprimer ou à partager (A4)."
          actions={[
            {
              label: `« ${item.title} »`,
              testId: "export-pdf-item",
              run: () => savePdf([item], item.title),
            },
            {
              label: `Tout le programme (${programme.length} éléments)`,
              testId: "export-pdf-playlist",
              run: () => savePdf(programme, playlist.name),
            },
          ]}
        />
      );
    case "md":
      return (
        <ExportTextPanel
          text={itemsToMarkdown([item])}
          fileName={ExportFileNames.md(item.title)}
          alternative={{ label: "Tout le programme", text: itemsToMarkdown(programme, playlist.name), fileName: ExportFileNames.md(playlist.name) }}
          save={save}
        />
      );
    case "html":
      return (
        <ExportActions
          text="Un seul fichier HTML autonome : s'ouvre dans n'importe quel navigateur, hors ligne, flèches ← → pour naviguer."
          actions={[
            {
              label: "Télécharger le diaporama",
              testId: "export-html",
              run: () => void save(new Blob([itemSlideshowHtml(item)], { type: "text/html" }), ExportFileNames.html(item.title)),
            },
          ]}
        />
      );
    case "json":
      return <ExportTextPanel text={itemRecordJson(item)} fileName={ExportFileNames.json(item.title)} save={save} />;
  }
}
