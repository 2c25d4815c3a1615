// The command palette: one search field that reaches every song, action and
// background, and sends a typed Bible reference live. Always mounted, shown
// while the store's modal is "palette", so the query waits for the next opening.
import { Command } from "cmdk";
import { Search } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useCallback, useMemo, useState, type MouseEvent } from "react";
import { createPortal } from "react-dom";
import { paletteGroups, type PaletteEntry } from "./paletteEntries";
import { filterGroups } from "./paletteSearch";
import { useControlStore } from "./store";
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

// Entries are kept per item, so that a keystroke over a large library only
// re-renders the rows whose entry changed; the others are only moved.
const PaletteRow = memo(function PaletteRow({ entry, onRun }: { entry: PaletteEntry; onRun: (entry: PaletteEntry) => void }) {
  return (
    <Command.Item value={entry.id} onSelect={() => onRun(entry)} className="cr-palette-entry" data-testid="palette-entry" data-entry={entry.id}>
      <entry.icon size={16} aria-hidden="true" className="cr-palette-icon" style={entry.color ? { color: entry.color } : undefined} />
      <EntryLabel entry={entry} />
      {entry.hint && <span className="cr-palette-hint">{entry.hint}</span>}
    </Command.Item>
  );
});

function PalettePanel({ query, setQuery }: { query: string; setQuery: (query: string) => void }) {
  const items = useControlStore((s) => s.items);
  const bibles = useControlStore((s) => s.bibles);
  const groups = useMemo(() => filterGroups(paletteGroups(items, bibles, query), query), [items, bibles, query]);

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
        <Command label="Palette de commandes" shouldFilter={false} loop className="cr-palette-command">
          <div className="cr-palette-search">
            <Search size={18} aria-hidden="true" className="cr-palette-search-icon" />
            <Command.Input autoFocus value={query} onValueChange={setQuery} placeholder="Chant, verset (Jn 3:16), action…" className="cr-palette-input" data-testid="palette-input" />
            <kbd className="cr-palette-esc">Échap</kbd>
          </div>
          <Command.List className="cr-palette-list" data-testid="palette-list">
            {groups.length === 0 ? (
              <div className="cr-palette-empty" data-testid="palette-empty">
                Aucun résultat.
              </div>
            ) : (
              groups.map((group) => (
                <Command.Group key={group.id} heading={group.heading} className="cr-palette-group" data-testid={`palette-group-${group.id}`}>
                  {group.entries.map((entry) => (
                    <PaletteRow key={entry.id} entry={entry} onRun={run} />
                  ))}
                </Command.Group>
              ))
            )}
          </Command.List>
        </Command>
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
