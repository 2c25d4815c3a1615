// The command palette: one search field that reaches every song, action and
// background, and sends a typed Bible reference live. Always mounted, shown
// while the store's modal is "palette", so the query waits for the next opening.
// The list draws only the rows near its scrolled window (a library of hundreds
// of songs filters within a frame) and keeps the highlight on its own model.
import { Search } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useCallback, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { paletteGroups, type PaletteEntry } from "./paletteEntries";
import { drawnRange, HeadingHeight, layoutList, moveHighlight, RowHeight, scrollToShow, type ListLayout } from "./paletteList";
import { filterGroups } from "./paletteSearch";
import { useControlStore } from "../store";
import "./CommandPalette.css";

const Ease = [0.16, 1, 0.3, 1] as const;

function EntryLabel({ entry }: { entry: PaletteEntry }) {
  const style = entry.tinted ? { color: entry.color } : undefined;
  const at = entry.strong ? entry.label.indexOf(entry.strong) : -1;
  if (!entry.strong || at < 0)
    return (
      <span className="cr-palette-label" style={style}>
        {entry.label}
      </span>
    );
  return (
    <span className="cr-palette-label" style={style}>
      {entry.label.slice(0, at)}
      <strong>{entry.strong}</strong>
      {entry.label.slice(at + entry.strong.length)}
    </span>
  );
}

interface PaletteRowProps {
  entry: PaletteEntry;
  optionId: string;
  position: number;
  count: number;
  top: number;
  selected: boolean;
}

// Entries are kept per item, so a row is only drawn again when it moves or its highlight changes.
const PaletteRow = memo(function PaletteRow({ entry, optionId, position, count, top, selected }: PaletteRowProps) {
  return (
    <div
      id={optionId}
      role="option"
      aria-selected={selected}
      aria-posinset={position + 1}
      aria-setsize={count}
      data-selected={selected}
      data-position={position}
      className="cr-palette-entry"
      style={{ top }}
      data-testid="palette-entry"
      data-entry={entry.id}
    >
      <entry.icon size={16} aria-hidden="true" className="cr-palette-icon" style={entry.color ? { color: entry.color } : undefined} />
      <EntryLabel entry={entry} />
      {entry.hint && <span className="cr-palette-hint">{entry.hint}</span>}
    </div>
  );
});

/** The scroll offset the rows are drawn for, and for which query: a new query starts at the top. */
interface ListView {
  query: string;
  top: number;
  height: number;
}

function rowPosition(target: EventTarget): number | null {
  const row = target instanceof Element ? target.closest("[data-position]") : null;
  return row ? Number(row.getAttribute("data-position")) : null;
}

function PalettePanel({ query, setQuery }: { query: string; setQuery: (query: string) => void }) {
  const items = useControlStore((s) => s.items);
  const bibles = useControlStore((s) => s.bibles);
  const layout: ListLayout<PaletteEntry> = useMemo(() => layoutList(filterGroups(paletteGroups(items, bibles, query), query)), [items, bibles, query]);
  const ids = useId();
  const listRef = useRef<HTMLDivElement>(null);

  // The highlight belongs to the query it was moved under: whenever the query changes, it is back on the first entry.
  const [highlight, setHighlight] = useState<{ query: string; id: string } | null>(null);
  const found = highlight?.query === query ? layout.entries.findIndex((entry) => entry.id === highlight.id) : -1;
  const position = found < 0 ? 0 : found;
  const highlighted = layout.entries[position] as PaletteEntry | undefined;

  const [view, setView] = useState<ListView>(() => ({ query, top: 0, height: Math.round(window.innerHeight * 0.56) }));
  const scrollTop = view.query === query ? view.top : 0;
  const showView = useCallback(
    (top: number, height: number) => setView((old) => (old.query === query && old.top === top && old.height === height ? old : { query, top, height })),
    [query],
  );

  useLayoutEffect(() => {
    const list = listRef.current;
    if (list && list.scrollTop !== 0) list.scrollTop = 0;
  }, [query]);
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => setView((old) => (old.height === list.clientHeight ? old : { ...old, height: list.clientHeight }));
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(list);
    return () => watch.disconnect();
  }, []);

  const run = useCallback(
    (entry: PaletteEntry) => {
      // Closed first, so that an entry opening another overlay replaces the palette.
      useControlStore.getState().open(null);
      setQuery("");
      entry.run(useControlStore);
    },
    [setQuery],
  );
  const closeOutside = (event: MouseEvent) => {
    if (event.target === event.currentTarget) useControlStore.getState().open(null);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.nativeEvent.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter") {
      event.preventDefault();
      if (highlighted) run(highlighted);
      return;
    }
    const next = moveHighlight(layout, position, event);
    if (next === null) return;
    event.preventDefault();
    setHighlight({ query, id: layout.entries[next].id });
    const list = listRef.current;
    if (!list) return;
    // Scrolled here, in the key's own task, so the rows of the new window are drawn with the highlight.
    list.scrollTop = scrollToShow(layout, next, list.scrollTop, list.clientHeight);
    showView(list.scrollTop, list.clientHeight);
  };
  const onScroll = () => {
    const list = listRef.current;
    if (list) showView(list.scrollTop, list.clientHeight);
  };
  const onPointerMove = (event: PointerEvent) => {
    const at = rowPosition(event.target);
    if (at !== null && at !== position) setHighlight({ query, id: layout.entries[at].id });
  };
  const onClick = (event: MouseEvent) => {
    const at = rowPosition(event.target);
    if (at !== null) run(layout.entries[at]);
  };

  const count = layout.entries.length;
  const optionId = (at: number) => `${ids}-option-${at}`;
  const rows = (group: (typeof layout.groups)[number]): ReactNode[] => {
    const [from, to] = drawnRange(group, scrollTop, view.height);
    const drawn: number[] = [];
    // The highlighted row stays drawn when scrolled away, so that the field can point at it.
    const own = position - group.first;
    if (own >= 0 && own < group.entries.length && (own < from || own >= to)) drawn.push(own);
    for (let at = from; at < to; at++) drawn.push(at);
    return drawn.map((at) => {
      const entry = group.entries[at];
      const flat = group.first + at;
      return <PaletteRow key={entry.id} entry={entry} optionId={optionId(flat)} position={flat} count={count} top={at * RowHeight} selected={flat === position} />;
    });
  };

  return (
    <motion.div
      className="cr-palette-backdrop"
      onMouseDown={closeOutside}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      exit={{ opacity: 0 }}
      transition={{ duration: 0.18 }}
      data-testid="palette-backdrop"
    >
      <motion.div
        className="cr-palette"
        initial={{ opacity: 0, y: -12, scale: 0.98 }}
        animate={{ opacity: 1, y: 0, scale: 1 }}
        exit={{ opacity: 0, y: -8, scale: 0.98 }}
        transition={{ duration: 0.18, ease: Ease }}
        data-testid="palette"
      >
        <div className="cr-palette-command" tabIndex={-1} onKeyDown={onKeyDown}>
          <label className="cr-palette-sr" id={`${ids}-label`} htmlFor={`${ids}-input`}>
            Palette de commandes
          </label>
          <div className="cr-palette-search">
            <Search size={18} aria-hidden="true" className="cr-palette-search-icon" />
            <input
              id={`${ids}-input`}
              autoFocus
              value={query}
              onChange={(event) => setQuery(event.target.value)}
              placeholder="Chant, verset (Jn 3:16), action…"
              className="cr-palette-input"
              data-testid="palette-input"
              type="text"
              role="combobox"
              aria-expanded={true}
              aria-controls={`${ids}-list`}
              aria-labelledby={`${ids}-label`}
              aria-autocomplete="list"
              aria-activedescendant={highlighted ? optionId(position) : undefined}
              autoComplete="off"
              autoCorrect="off"
              spellCheck={false}
            />
            <kbd className="cr-palette-esc">Échap</kbd>
          </div>
          <div
            ref={listRef}
            id={`${ids}-list`}
            role="listbox"
            aria-label="Suggestions"
            tabIndex={-1}
            className="cr-palette-list"
            data-testid="palette-list"
            onScroll={onScroll}
            onPointerMove={onPointerMove}
            onClick={onClick}
          >
            {count === 0 ? (
              <div className="cr-palette-empty" data-testid="palette-empty">
                Aucun résultat.
              </div>
            ) : (
              layout.groups.map((group) => (
                <div key={group.id} role="presentation" className="cr-palette-group" data-testid={`palette-group-${group.id}`}>
                  <div className="cr-palette-heading" aria-hidden="true" id={`${ids}-heading-${group.id}`} style={{ height: HeadingHeight }}>
                    {group.heading}
                  </div>
                  <div role="group" aria-labelledby={`${ids}-heading-${group.id}`} className="cr-palette-rows" style={{ height: group.entries.length * RowHeight }}>
                    {rows(group)}
                  </div>
                </div>
              ))
            )}
          </div>
        </div>
      </motion.div>
    </motion.div>
  );
}

export function CommandPalette() {
  const shown = useControlStore((s) => s.modal === "palette");
  // Here rather than in the panel: hiding the palette keeps what was typed.
  const [query, setQuery] = useState("");
  return createPortal(<AnimatePresence>{shown && <PalettePanel key="palette" query={query} setQuery={setQuery} />}</AnimatePresence>, document.body);
}
