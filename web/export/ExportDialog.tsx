// "Publier & exporter": the item (or one scripture slide) taken out of the
// system as a verse card, a PDF, Markdown, an HTML slideshow or its JSON record.
// Everything is made in this page, then saved by the desktop host or handed to
// the browser as a download.
import { Braces, FileCode, FileText, Image, Presentation, Share2, type LucideIcon } from "lucide-react";
import { useMemo, useState } from "react";
import type { Item, Playlist, Slide } from "../content/model";
import { useControlStore } from "../ControlRoom/store";
import type { ExportTarget } from "../ControlRoom/store/view";
import { DialogFrame } from "../ui/DialogFrame";
import { downloadFile } from "./downloadFile";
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

const close = () => useControlStore.getState().open(null);

function targetItem(target: ExportTarget | null, items: Record<string, Item>): Item | undefined {
  return target && "itemId" in target && Object.hasOwn(items, target.itemId) ? items[target.itemId] : undefined;
}

export function ExportDialog() {
  const target = useControlStore((s) => s.exportTarget);
  const items = useControlStore((s) => s.items);
  const playlist = useControlStore((s) => s.playlist);
  const brand = useControlStore((s) => s.live.brand.name);
  const item = targetItem(target, items);
  const slide = target && "slide" in target ? target.slide : undefined;
  const slides = useMemo(() => cardSlides(item, slide), [item, slide]);
  const subtitle = item?.title ?? slide?.text.reference ?? "";
  return (
    <DialogFrame title="Publier & exporter" subtitle={subtitle} icon={<Share2 size={18} aria-hidden />} wide onClose={close}>
      {/* Keyed by the target: a new opening starts on its first tab. */}
      <ExportBody key={item?.id ?? slide?.id ?? ""} item={item} slides={slides} playlist={playlist} items={items} brand={brand} />
    </DialogFrame>
  );
}

interface ExportBodyProps {
  item: Item | undefined;
  slides: Slide[];
  playlist: Playlist;
  items: Record<string, Item>;
  brand: string;
}

function ExportBody({ item, slides, playlist, items, brand }: ExportBodyProps) {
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
        {shown === "card" && <VerseCardDesigner slides={slides} brand={brand} />}
        {item && shown !== "card" && shown !== undefined && <ItemExport tab={shown} item={item} playlist={playlist} items={items} />}
      </div>
    </div>
  );
}

function ItemExport({ tab, item, playlist, items }: { tab: Exclude<ExportTab, "card">; item: Item; playlist: Playlist; items: Record<string, Item> }) {
  const programme = useMemo(() => playlistItems(playlist, items), [playlist, items]);
  switch (tab) {
    case "pdf":
      return (
        <ExportActions
          text="Feuille de culte ou notes de prédication, prête à imprimer ou à partager (A4)."
          actions={[
            {
              label: `« ${item.title} »`,
              testId: "export-pdf-item",
              run: () => void orderOfServicePdf([item], item.title).then((blob) => downloadFile(blob, ExportFileNames.pdf(item.title))),
            },
            {
              label: `Tout le programme (${programme.length} éléments)`,
              testId: "export-pdf-playlist",
              run: () => void orderOfServicePdf(programme, playlist.name).then((blob) => downloadFile(blob, ExportFileNames.pdf(playlist.name))),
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
              run: () => void downloadFile(new Blob([itemSlideshowHtml(item)], { type: "text/html" }), ExportFileNames.html(item.title)),
            },
          ]}
        />
      );
    case "json":
      return <ExportTextPanel text={itemRecordJson(item)} fileName={ExportFileNames.json(item.title)} />;
  }
}
