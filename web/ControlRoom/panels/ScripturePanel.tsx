// The centre view under "Bible": a reference typed and opened, its passage in
// the main version (beside a second one if chosen) with one click to send a
// slide live, the word search of every installed version, and the topics.
// The panel's own state starts afresh each time the tab is shown.
import { BookOpen, BookOpenText, ChevronLeft, ChevronRight, Columns2, ImageDown, Layers, ListPlus, Radio, Rows2, Search, Tags, TriangleAlert } from "lucide-react";
import { memo, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { BibleLiveItemId, newId, type BibleVersion, type DualLayout, type Slide, type SlideText } from "../../content/model";
import { isExcerpt } from "../../content/bible/demoBibles";
import { formatReference, type ScriptureLookup } from "../../content/bible/scripture";
import { verseSearch, type TaggedVerse } from "../../content/bible/verseSearch";
import { Button, FieldLabel, FieldSelect, GlassPanel } from "../../ui";
import { HighlightedText } from "./HighlightedText";
import {
  availableBooks,
  BookChoices,
  InitialReference,
  lookupItem,
  mainVersion,
  panelLookup,
  panelReference,
  ScripturePanelTexts,
  SearchLimit,
  searchIsLongEnough,
  steppedChapter,
  topicCards,
  verseReference,
  type ScriptureView,
} from "./scriptureTabModel";
import { useControlStore } from "../store";
import { useRowsInStages } from "./useRowsInStages";
import "./ScripturePanel.css";

type FoundLookup = Extract<ScriptureLookup, { title: string }>;

const store = useControlStore.getState;

// The word indexes are built in their worker as soon as the library is loaded
// (and again when a version is added or replaced), so the first search of the
// service does not wait for them.
useControlStore.subscribe((state, before) => {
  if (state.ready && (state.bibles !== before.bibles || !before.ready)) verseSearch.prepare(state.bibles);
});

function showLive(lookup: FoundLookup, position: number): void {
  const { previewItem, goLive } = store();
  previewItem(lookupItem(lookup, BibleLiveItemId, Date.now()));
  goLive(BibleLiveItemId, position);
}

function addToProgramme(lookup: FoundLookup): void {
  const { saveItem, notify } = store();
  // A failed write shows no notice; the store leaves everything as it was.
  saveItem(lookupItem(lookup, newId(), Date.now()), true).then(
    () => notify(`${lookup.title} ajouté au programme`),
    () => {},
  );
}

const ViewChoices = [
  { id: "passage", label: "Passage", icon: BookOpenText },
  { id: "search", label: "Recherche", icon: Search },
  { id: "themes", label: "Thèmes", icon: Tags },
] as const satisfies readonly { id: ScriptureView; label: string; icon: unknown }[];

const LayoutChoices = [
  { id: "split", label: "Côte à côte", icon: Columns2 },
  { id: "stacked", label: "Superposé", icon: Rows2 },
] as const satisfies readonly { id: DualLayout; label: string; icon: unknown }[];

export function ScripturePanel() {
  const bibles = useControlStore((s) => s.bibles);
  const prefs = useControlStore((s) => s.biblePrefs);
  const [field, setField] = useState(InitialReference);
  const [shown, setShown] = useState(InitialReference);
  const [view, setView] = useState<ScriptureView>("passage");
  const [searchText, setSearchText] = useState("");
  const [grouped, setGrouped] = useState(false);

  const main = mainVersion(bibles, prefs);
  const lookup = useMemo(() => panelLookup(shown, bibles, prefs, grouped), [shown, bibles, prefs, grouped]);
  const parsed = useMemo(() => panelReference(shown, bibles), [shown, bibles]);

  const openReference = (text: string) => {
    setField(text);
    setShown(text);
    setView("passage");
  };
  const step = (by: -1 | 1) => {
    const target = steppedChapter(parsed, main, by);
    if (target !== undefined) openReference(target);
  };

  return (
    <GlassPanel className="cr-bible" data-testid="scripture-panel" data-view={view}>
      <header className="cr-bible-header">
        <form
          className="cr-bible-form"
          onSubmit={(event) => {
            event.preventDefault();
            openReference(field);
          }}
        >
          <label className="cr-bible-reference">
            <BookOpen size={20} aria-hidden className="cr-bible-reference-icon" />
            <input
              className="cr-bible-reference-input"
              aria-label="Référence biblique"
              data-testid="bible-reference"
              placeholder="Jn 3:16-18 · Psaumes 23 · 1 Co 13:4-7"
              value={field}
              onChange={(event) => setField(event.target.value)}
            />
          </label>
          <Button type="submit" variant="primary" data-testid="bible-open">
            Ouvrir
          </Button>
        </form>
        <div className="cr-bible-controls">
          <VersionSelect
            label="Version"
            testId="bible-version"
            value={prefs.primary}
            choices={bibles}
            onChange={(code) => {
              if (code !== undefined) store().setBiblePrefs({ primary: code });
            }}
          />
          <VersionSelect
            label="+ comparer avec"
            testId="bible-secondary"
            value={prefs.secondary ?? ""}
            choices={bibles.filter((version) => version.code !== prefs.primary)}
            withNone
            onChange={(code) => store().setBiblePrefs({ secondary: code ?? null })}
          />
          {prefs.secondary !== null && (
            <div className="cr-bible-switch" role="group" aria-label="Disposition" data-testid="bible-layout">
              {LayoutChoices.map(({ id, label, icon: Icon }) => (
                <button
                  key={id}
                  type="button"
                  className={prefs.layout === id ? "cr-bible-switch-button is-active" : "cr-bible-switch-button"}
                  aria-pressed={prefs.layout === id}
                  data-testid={`bible-layout-${id}`}
                  onClick={() => store().setBiblePrefs({ layout: id })}
                >
                  <Icon size={15} aria-hidden /> {label}
                </button>
              ))}
            </div>
          )}
          <Button
            className={grouped ? "cr-bible-group is-active" : "cr-bible-group"}
            title="Regrouper les versets courts sur une même diapositive"
            aria-pressed={grouped}
            data-testid="bible-group"
            onClick={() => setGrouped((on) => !on)}
          >
            <Layers size={15} aria-hidden /> {grouped ? "Versets groupés" : "1 verset / diapo"}
          </Button>
          <div className="cr-bible-switch cr-bible-views" role="group" aria-label="Vue">
            {ViewChoices.map(({ id, label, icon: Icon }) => (
              <button
                key={id}
                type="button"
                className={view === id ? "cr-bible-switch-button is-active" : "cr-bible-switch-button"}
                aria-pressed={view === id}
                data-testid={`bible-view-${id}`}
                onClick={() => setView(id)}
              >
                <Icon size={15} aria-hidden /> {label}
              </button>
            ))}
          </div>
        </div>
      </header>
      {view === "passage" && (
        <PassageView
          lookup={lookup}
          heading={parsed ? formatReference(parsed, "fr") : "—"}
          bookId={parsed?.book.id ?? ""}
          main={main}
          onBook={(name) => openReference(`${name} 1`)}
          onStep={step}
        />
      )}
      {view === "search" && <SearchView bibles={bibles} text={searchText} onText={setSearchText} onOpen={openReference} />}
      {view === "themes" && <ThemesView main={main} onOpen={openReference} />}
    </GlassPanel>
  );
}

// ---------------------------------------------------------------- controls

export interface VersionSelectProps {
  label: string;
  value: string;
  choices: readonly BibleVersion[];
  withNone?: boolean;
  testId?: string;
  /** The chosen code, or undefined for "Aucune". */
  onChange: (code: string | undefined) => void;
}

export function VersionSelect({ label, value, choices, withNone = false, testId, onChange }: VersionSelectProps) {
  return (
    <div className="cr-bible-select">
      <FieldLabel>
        {label}
        <FieldSelect value={value} data-testid={testId} onChange={(event) => onChange(event.target.value === "" ? undefined : event.target.value)}>
          {withNone && <option value="">Aucune</option>}
          {choices.map((version) => (
            <option key={version.code} value={version.code}>
              {version.code}
              {isExcerpt(version) ? " (extraits)" : ""} — {version.name}
            </option>
          ))}
        </FieldSelect>
      </FieldLabel>
    </div>
  );
}

export interface BookSelectProps {
  value: string;
  available: ReadonlySet<string>;
  onChange: (bookId: string) => void;
}

export function BookSelect({ value, available, onChange }: BookSelectProps) {
  return (
    <FieldSelect className="cr-bible-book" aria-label="Livre" data-testid="bible-book" value={value} onChange={(event) => onChange(event.target.value)}>
      <option value="" disabled hidden>
        Livre…
      </option>
      {BookChoices.map((book) => (
        <option key={book.id} value={book.id} disabled={!available.has(book.id)}>
          {book.name}
        </option>
      ))}
    </FieldSelect>
  );
}

// ---------------------------------------------------------------- passage

interface PassageViewProps {
  lookup: ScriptureLookup;
  heading: string;
  bookId: string;
  main: BibleVersion | undefined;
  onBook: (frenchName: string) => void;
  onStep: (by: -1 | 1) => void;
}

function PassageView({ lookup, heading, bookId, main, onBook, onStep }: PassageViewProps) {
  const available = useMemo(() => availableBooks(main), [main]);
  const found = lookup.error === undefined ? lookup : undefined;
  return (
    <div className="cr-bible-body" data-testid="bible-passage">
      <div className="cr-bible-nav">
        <BookSelect
          value={bookId}
          available={available}
          onChange={(id) => {
            const book = BookChoices.find((choice) => choice.id === id);
            if (book) onBook(book.name);
          }}
        />
        <button type="button" className="cr-bible-step" aria-label="Chapitre précédent" data-testid="bible-previous" onClick={() => onStep(-1)}>
          <ChevronLeft size={18} aria-hidden />
        </button>
        <span className="cr-bible-heading" data-testid="bible-heading">
          {heading}
        </span>
        <button type="button" className="cr-bible-step" aria-label="Chapitre suivant" data-testid="bible-next" onClick={() => onStep(1)}>
          <ChevronRight size={18} aria-hidden />
        </button>
        {found && (
          <div className="cr-bible-actions">
            <Button data-testid="bible-card" onClick={() => store().open("export", { slide: found.slides[0] })}>
              <ImageDown size={15} aria-hidden /> Carte verset
            </Button>
            <Button data-testid="bible-programme" onClick={() => addToProgramme(found)}>
              <ListPlus size={15} aria-hidden /> Programme
            </Button>
            <Button variant="primary" data-testid="bible-live" onClick={() => showLive(found, 0)}>
              <Radio size={15} aria-hidden /> En direct
            </Button>
          </div>
        )}
      </div>
      <div className="cr-bible-scroll">
        {found ? (
          <>
            {found.missing ? (
              <p className="cr-bible-warning" role="status" data-testid="bible-missing">
                <TriangleAlert size={16} aria-hidden /> {found.missing}
              </p>
            ) : null}
            <SlideEntries lookup={found} />
          </>
        ) : (
          <p className="cr-bible-warning" role="alert" data-testid="bible-error">
            <TriangleAlert size={16} aria-hidden /> {lookup.error}
          </p>
        )}
      </div>
    </div>
  );
}

function SlideEntries({ lookup }: { lookup: FoundLookup }) {
  // Only a number: the list redraws when the live slide moves, not on every publish.
  const liveIndex = useControlStore((s) => (s.liveItemId === BibleLiveItemId && s.live.program !== null ? s.live.index : -1));
  return (
    <ol className="cr-bible-entries" data-testid="bible-entries">
      {lookup.slides.map((slide, position) => (
        <SlideEntry key={slide.id} lookup={lookup} slide={slide} position={position} live={position === liveIndex} />
      ))}
    </ol>
  );
}

interface SlideEntryProps {
  lookup: FoundLookup;
  slide: Slide;
  position: number;
  live: boolean;
}

const SlideEntry = memo(function SlideEntry({ lookup, slide, position, live }: SlideEntryProps) {
  return (
    <li>
      <button
        type="button"
        className={live ? "cr-bible-entry is-live" : "cr-bible-entry"}
        data-testid="bible-entry"
        data-live={live || undefined}
        aria-current={live || undefined}
        onClick={() => showLive(lookup, position)}
      >
        <EntryColumn text={slide.text} badge={live ? <span className="cr-live-badge cr-bible-live-badge">LIVE</span> : null} />
        {slide.secondary && <EntryColumn text={slide.secondary} second />}
      </button>
    </li>
  );
});

function EntryColumn({ text, second = false, badge = null }: { text: SlideText; second?: boolean; badge?: ReactNode }) {
  return (
    <span className={second ? "cr-bible-column cr-bible-column--second" : "cr-bible-column"} data-testid={second ? "bible-entry-second" : "bible-entry-first"}>
      <span className="cr-bible-column-head">
        <span className="cr-bible-column-reference">{text.reference}</span>
        {text.version && <span className="cr-bible-version">{text.version}</span>}
        {badge}
      </span>
      <span className="cr-bible-column-text">{text.lines.join(" ")}</span>
    </span>
  );
}

// ---------------------------------------------------------------- search

type SearchAnswer = { id: number; query: string; results: TaggedVerse[] };

let answerCount = 0;

/**
 * Results of the text, searched in the word indexes during the keystroke's own
 * render. Until the indexes are built (at start-up, or after a version is
 * added) the previous answer stays.
 */
function useSearchAnswer(bibles: readonly BibleVersion[], text: string): SearchAnswer | null {
  const wanted = searchIsLongEnough(text) ? text : null;
  const indexed = useSyncExternalStore(verseSearch.subscribe, verseSearch.indexedRevision);
  const fresh = useMemo(() => {
    if (wanted === null) return null;
    const results = verseSearch.searchNow(bibles, wanted, SearchLimit);
    return results && { id: ++answerCount, query: wanted, results };
    // `indexed` changes when an index becomes ready: the text is answered again.
  }, [bibles, wanted, indexed]);
  const previous = useRef<SearchAnswer | null>(null);
  if (fresh !== undefined) previous.current = fresh;
  return wanted === null ? null : (fresh ?? previous.current);
}

interface SearchViewProps {
  bibles: readonly BibleVersion[];
  text: string;
  onText: (text: string) => void;
  onOpen: (reference: string) => void;
}

function SearchView({ bibles, text, onText, onOpen }: SearchViewProps) {
  const answer = useSearchAnswer(bibles, text);
  return (
    <div className="cr-bible-body" data-testid="bible-search">
      <label className="cr-bible-search">
        <Search size={18} aria-hidden className="cr-bible-search-icon" />
        <input
          className="cv-field cr-bible-search-input"
          aria-label="Recherche dans la Bible"
          data-testid="bible-search-input"
          placeholder="Mots-clés dans toutes les versions installées (ex. paix cœur, shepherd)"
          autoFocus
          value={text}
          onChange={(event) => onText(event.target.value)}
        />
      </label>
      <div className="cr-bible-scroll">
        {answer && <SearchResults key={answer.id} answer={answer} onOpen={onOpen} />}
        {answer && answer.results.length === 0 && <p className="cr-bible-hint">{ScripturePanelTexts.noResult}</p>}
        {!searchIsLongEnough(text) && <p className="cr-bible-hint">{ScripturePanelTexts.tooShort}</p>}
      </div>
    </div>
  );
}

/** Rows drawn with a new answer; the others follow in a transition, below the fold. */
const FirstRows = 16;

// Drawn again only when a new answer arrives, never on a keystroke alone; a new
// answer replaces the whole list, which is cheaper than matching its rows.
const SearchResults = memo(function SearchResults({ answer, onOpen }: { answer: SearchAnswer; onOpen: (reference: string) => void }) {
  const rows = useRowsInStages(answer, answer.results.length, FirstRows);
  return (
    <ul className="cr-bible-results" data-testid="bible-results" data-query={answer.query} data-pending={rows < answer.results.length || undefined}>
      {answer.results.slice(0, rows).map((verse) => (
        <ResultRow key={`${verse.code} ${verse.bookId} ${verse.chapter}:${verse.verse}`} verse={verse} query={answer.query} onOpen={onOpen} />
      ))}
    </ul>
  );
});

const ResultRow = memo(function ResultRow({ verse, query, onOpen }: { verse: TaggedVerse; query: string; onOpen: (reference: string) => void }) {
  const reference = verseReference(verse);
  return (
    <li>
      <button type="button" className="cr-bible-result" data-testid="bible-result" onClick={() => onOpen(reference)}>
        <span className="cr-bible-result-head">
          <span className="cr-bible-result-reference">{reference}</span> · {verse.code}
        </span>
        <span className="cr-bible-result-text">
          <HighlightedText text={verse.text} query={query} />
        </span>
      </button>
    </li>
  );
});

// ---------------------------------------------------------------- themes

function ThemesView({ main, onOpen }: { main: BibleVersion | undefined; onOpen: (reference: string) => void }) {
  const cards = useMemo(() => topicCards(main), [main]);
  return (
    <div className="cr-bible-body" data-testid="bible-themes">
      <div className="cr-bible-scroll">
        <div className="cr-bible-topics">
          {cards.map(({ topic, entries }) => (
            <section key={topic} className="cr-bible-topic" data-testid="bible-topic">
              <h3 className="cr-bible-topic-name">{topic}</h3>
              {entries.map((entry) => (
                <button key={entry.reference} type="button" className="cr-bible-topic-entry" data-testid="bible-topic-entry" onClick={() => onOpen(entry.reference)}>
                  <span className="cr-bible-topic-reference">{entry.label}</span>
                  <span className="cr-bible-topic-verse">{entry.firstVerse}</span>
                </button>
              ))}
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
