// The centre view under "Diapositives": the selected item's header with its
// actions, the inline slide editor, and the grid of slides, each a button that
// sends its slide live. Cards are memoised so that a live change redraws only
// the two cards whose live mark moved.
import { ClipboardPaste, FileDown, ListPlus, Pencil, Play, Save, SquarePen } from "lucide-react";
import { memo, useState, type CSSProperties } from "react";
import { BibleLiveItemId, slideLabel, type Background, type Item, type Slide } from "../../content/model";
import { songFactsLine } from "../../content/songs/songSearch";
import { sectionColor } from "../../render/sectionColors";
import { Button, Field, GlassPanel } from "../../ui";
import { slideCountText } from "../editing";
import { BandMusicControls } from "./BandMusicControls";
import { ItemBackgroundPicker } from "./ItemBackgroundPicker";
import { ItemKindInfo } from "../itemKinds";
import { SlideEditor } from "./SlideEditor";
import { SlideThumbnail } from "./SlideThumbnail";
import { useControlStore } from "../store";
import "./ItemView.css";

/** The store calls fired from the view; a failed write changes nothing shown, so there is nothing to report. */
function ignoreFailure(run: Promise<unknown>): void {
  run.catch(() => {});
}

export function ItemView() {
  const item = useControlStore((s) => (s.selectedId !== null && Object.hasOwn(s.items, s.selectedId) ? s.items[s.selectedId] : undefined));
  if (!item) return <NothingSelected />;
  // Keyed by id: another item gets a fresh title field and a closed editor, so
  // an editor never outlives the item it was opened for.
  return <SelectedItem key={item.id} item={item} />;
}

function NothingSelected() {
  return (
    <GlassPanel className="cr-item-view cr-item-view--empty" data-testid="item-view-empty">
      <p className="cr-item-empty-text">Sélectionnez un élément du programme ou de la bibliothèque.</p>
      <Button variant="primary" data-testid="item-view-paste" onClick={() => useControlStore.getState().open("paste")}>
        <ClipboardPaste size={16} aria-hidden /> Coller un chant
      </Button>
    </GlassPanel>
  );
}

function SelectedItem({ item }: { item: Item }) {
  const [editorOpen, setEditorOpen] = useState(false);
  return (
    <GlassPanel className="cr-item-view" data-testid="item-view" data-item-id={item.id}>
      <ItemHeader item={item} editorOpen={editorOpen} onToggleEditor={() => setEditorOpen((open) => !open)} />
      <div className="cr-item-scroll">
        {editorOpen && <SlideEditor item={item} onClose={() => setEditorOpen(false)} />}
        <SlideGrid item={item} />
      </div>
    </GlassPanel>
  );
}

interface ItemHeaderProps {
  item: Item;
  editorOpen: boolean;
  onToggleEditor: () => void;
}

function ItemHeader({ item, editorOpen, onToggleEditor }: ItemHeaderProps) {
  const inPlaylist = useControlStore((s) => s.playlist.itemIds.includes(item.id));
  const kind = ItemKindInfo[item.kind];
  const KindIcon = kind.icon;
  const scripturePreview = item.id === BibleLiveItemId;
  const editable = item.kind === "announcement" || item.kind === "countdown";
  const store = useControlStore.getState;

  return (
    <header className="cr-item-header">
      <span className="cr-item-kind-tile" style={{ "--cr-kind-color": kind.color } as CSSProperties} title={kind.label}>
        <KindIcon size={20} aria-hidden />
      </span>
      <div className="cr-item-heading">
        {/* Remounted when the title changes elsewhere, so the field never saves back a stale title. */}
        <ItemTitleField key={item.title} item={item} />
        <p className="cr-item-meta" data-testid="item-meta">
          {kind.label} · {slideCountText(item.slides.length)} ·{" "}
          {/* Wraps as one piece beside the actions, never inside. */}
          <span className="cr-item-keys">
            clic = direct, <kbd>1</kbd>–<kbd>9</kbd> au clavier
          </span>
        </p>
        {item.song && songFactsLine(item.song) !== "" ? (
          <p className="cr-item-song-facts" data-testid="item-song-facts">
            {songFactsLine(item.song)}
          </p>
        ) : null}
        {!scripturePreview && <BandMusicControls item={item} />}
      </div>
      <div className="cr-item-actions">
        <ItemBackgroundPicker item={item} />
        {scripturePreview ? (
          <Button data-testid="item-save" onClick={() => ignoreFailure(store().saveItem(item, true))}>
            <Save size={16} aria-hidden /> Enregistrer
          </Button>
        ) : (
          !inPlaylist && (
            <Button data-testid="item-add-to-playlist" onClick={() => ignoreFailure(store().addToPlaylist(item.id))}>
              <ListPlus size={16} aria-hidden /> Programme
            </Button>
          )
        )}
        {item.kind === "song" && !scripturePreview && (
          <Button data-testid="item-lyrics" onClick={() => store().open("paste", { itemId: item.id })}>
            <SquarePen size={16} aria-hidden /> Paroles
          </Button>
        )}
        {editable && (
          <Button
            data-testid="item-edit"
            className={editorOpen ? "cr-item-action--active" : undefined}
            aria-pressed={editorOpen}
            onClick={onToggleEditor}
          >
            <Pencil size={16} aria-hidden /> Modifier
          </Button>
        )}
        <Button data-testid="item-export" onClick={() => store().open("export", { itemId: item.id })}>
          <FileDown size={16} aria-hidden /> Exporter
        </Button>
      </div>
    </header>
  );
}

function ItemTitleField({ item }: { item: Item }) {
  const [draft, setDraft] = useState(item.title);
  const commit = () => {
    const title = draft.trim();
    // A blank title is not saved; the field keeps what was typed.
    if (title === "" || title === item.title) return;
    ignoreFailure(useControlStore.getState().saveItem({ ...item, title }));
  };
  return (
    <Field
      className="cr-item-title"
      aria-label="Titre"
      data-testid="item-title"
      value={draft}
      onChange={(event) => setDraft(event.target.value)}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
      }}
    />
  );
}

function SlideGrid({ item }: { item: Item }) {
  // Only a number: the grid redraws when this item's live slide moves, not on every publish.
  const liveIndex = useControlStore((s) => (s.liveItemId === item.id && s.live.program !== null ? s.live.index : -1));
  const globalBackground = useControlStore((s) => s.live.background);
  const fallback = item.background ?? globalBackground;
  return (
    <div className="cr-slide-grid" data-testid="slide-grid">
      {item.slides.map((slide, index) => (
        <SlideCard key={index} itemId={item.id} index={index} slide={slide} fallback={fallback} live={index === liveIndex} />
      ))}
    </div>
  );
}

interface SlideCardProps {
  itemId: string;
  index: number;
  slide: Slide;
  fallback: Background;
  live: boolean;
}

const SlideCard = memo(function SlideCard({ itemId, index, slide, fallback, live }: SlideCardProps) {
  const color = sectionColor(slide.section);
  const label = slideLabel(slide);
  return (
    <div className={live ? "cr-slide-card is-live" : "cr-slide-card"} data-testid="slide-card" data-index={index} data-live={live || undefined}>
      <button
        type="button"
        className="cr-slide-card-button"
        data-testid="slide-card-button"
        aria-label={`Diapositive ${index + 1} : ${label}`}
        aria-current={live || undefined}
        onClick={() => useControlStore.getState().goLive(itemId, index)}
      >
        <span className="cr-slide-card-bar" style={{ background: color }} />
        <span className="cr-slide-card-picture">
          <SlideThumbnail slide={slide} fallback={fallback} />
          {!live && (
            <span className="cr-slide-card-play" aria-hidden>
              <Play size={18} fill="currentColor" />
            </span>
          )}
        </span>
        <span className="cr-slide-card-caption">
          <span className="cr-slide-card-number">{index + 1}</span>
          <span className="cr-slide-card-label" style={{ color }}>
            {label}
          </span>
          {live && <span className="cr-live-badge">LIVE</span>}
        </span>
      </button>
      {slide.kind === "scripture" && (
        <button
          type="button"
          className="cr-slide-card-verse"
          data-testid="slide-card-verse"
          onClick={() => useControlStore.getState().open("export", { slide })}
        >
          Carte verset
        </button>
      )}
    </div>
  );
});
