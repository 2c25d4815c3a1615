// The left column: the service playlist above, the searchable library below.
// Rows are memoised and the sections select narrow fields, so a live action
// that changes neither the rows nor the selection re-draws nothing here.
import { ChevronDown, ChevronUp, ClipboardPaste, FileUp, Megaphone, Plus, Search, Timer, Trash2, X } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { Item } from "../../content/model";
import { songBookLabel } from "../../content/songs/songSearch";
import { Button, Field, GlassPanel } from "../../ui";
import { ItemKindInfo } from "../itemKinds";
import { itemFromTemplate, playlistRowDetail, playlistRows, searchLibrary, type ItemTemplateKind } from "../library";
import { useControlStore } from "../store";
import { useWindowedRows } from "./useWindowedRows";
import "./LibraryPanel.css";

const actions = () => useControlStore.getState();

function kindStyle(item: Item): CSSProperties {
  return { "--cr-kind-color": ItemKindInfo[item.kind].color } as CSSProperties;
}

function KindIcon({ item, tile }: { item: Item; tile: boolean }) {
  const Icon = ItemKindInfo[item.kind].icon;
  return (
    <span className={tile ? "cr-kind-icon is-tile" : "cr-kind-icon"} style={kindStyle(item)} aria-hidden="true">
      <Icon size={tile ? 16 : 15} strokeWidth={2} />
    </span>
  );
}

interface RowToolProps {
  label: string;
  testId: string;
  onClick: () => void;
  children: ReactNode;
}

function RowTool({ label, testId, onClick, children }: RowToolProps) {
  return (
    <button type="button" className="cr-row-tool" title={label} aria-label={label} data-testid={testId} onClick={onClick}>
      {children}
    </button>
  );
}

interface PlaylistRowViewProps {
  item: Item;
  position: number;
  live: boolean;
  selected: boolean;
}

const PlaylistRowView = memo(function PlaylistRowView({ item, position, live, selected }: PlaylistRowViewProps) {
  const row = useRef<HTMLDivElement>(null);
  // A new announcement or countdown is selected at the end of a long service: brought into view.
  useEffect(() => {
    if (selected) row.current?.scrollIntoView?.({ block: "nearest" });
  }, [selected]);
  return (
    <div
      ref={row}
      className={selected ? "cr-row cr-playlist-row is-selected" : "cr-row cr-playlist-row"}
      role="listitem"
      data-testid="playlist-row"
      data-item-id={item.id}
      data-position={position}
      data-live={live}
      data-selected={selected}
    >
      <button type="button" className="cr-row-main" onClick={() => actions().select(item.id)}>
        <KindIcon item={item} tile />
        <span className="cr-row-text">
          <span className="cr-row-title">{item.title}</span>
          <span className="cr-row-detail">{playlistRowDetail(item)}</span>
        </span>
        {live ? <span className="cr-live-dot" title="En direct" data-testid="playlist-live-dot" /> : null}
      </button>
      {/* Beside the row's button, not inside it: these never select the row. */}
      <div className="cr-row-tools">
        <RowTool label="Monter" testId="playlist-move-up" onClick={() => void actions().movePlaylist(position, position - 1)}>
          <ChevronUp size={14} />
        </RowTool>
        <RowTool label="Descendre" testId="playlist-move-down" onClick={() => void actions().movePlaylist(position, position + 1)}>
          <ChevronDown size={14} />
        </RowTool>
        <RowTool label="Retirer du programme" testId="playlist-remove" onClick={() => void actions().removeFromPlaylist(position)}>
          <X size={14} />
        </RowTool>
      </div>
    </div>
  );
});

function createItem(kind: ItemTemplateKind) {
  void actions().saveItem(itemFromTemplate(kind, Date.now()), true);
}

function PlaylistSection() {
  const items = useControlStore((s) => s.items);
  const playlist = useControlStore((s) => s.playlist);
  const liveItemId = useControlStore((s) => s.liveItemId);
  const programShown = useControlStore((s) => s.live.program !== null);
  const selectedId = useControlStore((s) => s.selectedId);
  const rows = useMemo(
    () => playlistRows(items, playlist, { liveItemId, programShown, selectedId }),
    [items, playlist, liveItemId, programShown, selectedId],
  );

  return (
    <GlassPanel className="cr-left-section cr-playlist" data-testid="playlist">
      <header className="cr-left-head">
        <div className="cr-left-heading">
          <div className="cr-left-title">Programme</div>
          <div className="cr-left-subtitle">{playlist.name}</div>
        </div>
        <span className="cr-count-badge" data-testid="playlist-count">
          {playlist.itemIds.length}
        </span>
      </header>
      <div className="cr-left-list" role="list">
        {rows.length === 0 ? (
          <p className="cr-left-empty" data-testid="playlist-empty">
            Ajoutez des éléments depuis la bibliothèque.
          </p>
        ) : (
          rows.map((row) => <PlaylistRowView key={row.key} item={row.item} position={row.position} live={row.live} selected={row.selected} />)
        )}
      </div>
      <div className="cr-playlist-create">
        <Button variant="soft" title="Smart Auto-Split : collez un chant ou un texte" data-testid="create-paste" onClick={() => actions().open("paste")}>
          <ClipboardPaste size={14} /> Coller
        </Button>
        <Button variant="soft" data-testid="create-announcement" onClick={() => createItem("announcement")}>
          <Megaphone size={14} /> Annonce
        </Button>
        <Button variant="soft" data-testid="create-countdown" onClick={() => createItem("countdown")}>
          <Timer size={14} /> Rebours
        </Button>
      </div>
    </GlassPanel>
  );
}

function confirmDelete(item: Item) {
  if (window.confirm(`Supprimer « ${item.title} » de la bibliothèque ?`)) void actions().deleteItem(item.id);
}

const LibraryRowView = memo(function LibraryRowView({ item }: { item: Item }) {
  return (
    <div className="cr-row cr-library-row" role="listitem" data-testid="library-row" data-item-id={item.id}>
      <button type="button" className="cr-row-main" onClick={() => actions().select(item.id)}>
        <KindIcon item={item} tile={false} />
        <span className="cr-row-title">{item.title}</span>
        {item.song?.book ? <span className="cr-row-book">{songBookLabel(item.song)}</span> : null}
      </button>
      <div className="cr-row-tools">
        <RowTool label="Ajouter au programme" testId="library-add" onClick={() => void actions().addToPlaylist(item.id)}>
          <Plus size={14} />
        </RowTool>
        <RowTool label="Supprimer de la bibliothèque" testId="library-delete" onClick={() => confirmDelete(item)}>
          <Trash2 size={14} />
        </RowTool>
      </div>
    </div>
  );
});

function LibrarySection() {
  const items = useControlStore((s) => s.items);
  const [search, setSearch] = useState("");
  const matches = useMemo(() => searchLibrary(items, search), [items, search]);
  const rows = useWindowedRows(matches.length);

  return (
    <GlassPanel className="cr-left-section cr-library" data-testid="library">
      <header className="cr-left-head">
        <div className="cr-left-title">Bibliothèque</div>
        <Button variant="ghost" className="cr-library-import" title="Importer des chants" data-testid="library-import" onClick={() => actions().open("import")}>
          <FileUp size={14} /> Importer
        </Button>
      </header>
      <label className="cr-library-search">
        <Search size={15} aria-hidden="true" />
        <Field
          type="search"
          placeholder="Titre ou paroles…"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
          data-testid="library-search"
        />
      </label>
      <div className="cr-left-list cr-library-list" role="list" ref={rows.listRef} data-testid="library-list">
        {matches.length === 0 ? (
          <p className="cr-left-empty" data-testid="library-empty">
            Rien ne correspond.
          </p>
        ) : (
          <>
            <div aria-hidden="true" style={rows.before} />
            {matches.slice(rows.start, rows.end).map((item) => (
              <LibraryRowView key={item.id} item={item} />
            ))}
            <div aria-hidden="true" style={rows.after} />
          </>
        )}
      </div>
    </GlassPanel>
  );
}

// The column is shared by what each list holds: a long service gets the room
// an idle library leaves. Heights in px of a row and of each section's own parts.
const PlaylistRowPx = 50;
const PlaylistChromePx = 110;
const LibraryRowPx = 31;
const LibraryChromePx = 100;
// Past these, a list scrolls: a library of a thousand songs asks for no more than ten rows.
const PlaylistRowsAsked = 24;
const LibraryRowsAsked = 10;

/** Each section's share of the column, as flex bases from the rows it holds (at least three). */
export function columnShares(playlistRows: number, libraryRows: number): { playlist: string; library: string } {
  const rows = (count: number, most: number) => Math.min(most, Math.max(3, count));
  return {
    playlist: `${PlaylistChromePx + rows(playlistRows, PlaylistRowsAsked) * PlaylistRowPx}px`,
    library: `${LibraryChromePx + rows(libraryRows, LibraryRowsAsked) * LibraryRowPx}px`,
  };
}

export function LibraryPanel() {
  const playlistRows = useControlStore((s) => s.playlist.itemIds.length);
  // The record itself, counted when it changes: not on every state the show publishes.
  const items = useControlStore((s) => s.items);
  const libraryRows = useMemo(() => Object.keys(items).length, [items]);
  const shares = columnShares(playlistRows, libraryRows);
  return (
    <div
      className="cr-library-panel"
      data-testid="library-panel"
      style={{ "--cr-playlist-share": shares.playlist, "--cr-library-share": shares.library } as CSSProperties}
    >
      <PlaylistSection />
      <LibrarySection />
    </div>
  );
}
