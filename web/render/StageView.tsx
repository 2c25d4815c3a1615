// The screen facing the people on stage: laid out on the window itself in vw,
// without the slide canvas, so it fills screens of any shape. Three layouts:
// the words for the singers, the words with chords for the band, the clock
// for the speaker.
import { AnimatePresence, motion } from "motion/react";
import { useLayoutEffect, useRef, type ReactNode, type RefObject } from "react";
import { cutChordLine, type ChordPiece } from "../content/chords/chordPieces";
import { SongSections, slideLabel } from "../content/model";
import type { SyncStatus } from "../live/protocol";
import { songLanguageFor, songLinesFor, type SongLanguageChoice } from "../live/songLanguages";
import { timerElapsed, type LiveState } from "../live/state";
import type { Slide } from "../content/model";
import { formatMinSec } from "./fitting";
import { sectionColor } from "./sectionColors";
import { DefaultStageLayout, type StageLayoutId } from "./stageLayouts";
import { sectionTag, stageChordLines, stageKeyText, stageTransposition, type StageChordLine } from "./stageMusic";
import {
  fitStageTextSize,
  formatClock,
  SpeakerTextSize,
  StageTextSize,
  stageCurrentText,
  stageNextText,
  type TextSizes,
} from "./stageText";
import "./render.css";

export interface StageViewProps {
  state: LiveState;
  now: number;
  status: SyncStatus;
  layout?: StageLayoutId;
}

const messageMotion = {
  hidden: { opacity: 0, y: -20 },
  shown: { opacity: 1, y: 0 },
  transition: {
    opacity: { duration: 0.3, ease: [0.25, 0.1, 0.35, 1] as const },
    y: { type: "spring" as const, stiffness: 500, damping: 25 },
  },
};

/**
 * Keeps every line of the current slide between the top bar (and message)
 * and the next-slide box: the type shrinks to fit, and below the smallest
 * readable size the text is set from the top so the first lines stay. Runs
 * on each new text and whenever the free area changes (a message comes or
 * goes, the window is resized, the faces finish loading).
 */
function useStageTextFit(
  areaRef: RefObject<HTMLDivElement | null>,
  textRef: RefObject<HTMLDivElement | null>,
  text: string,
  sizes: TextSizes = StageTextSize,
) {
  useLayoutEffect(() => {
    const area = areaRef.current;
    const shown = textRef.current;
    if (!area || !shown) return;
    const fit = () => {
      const style = getComputedStyle(area);
      const height = area.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      const width = area.clientWidth;
      const result = fitStageTextSize((size) => {
        shown.style.fontSize = `${size}vw`;
        return shown.offsetHeight <= height && shown.scrollWidth <= width;
      }, sizes);
      shown.style.fontSize = `${result.size}vw`;
      area.dataset.fit = result.fits ? "centre" : "top";
    };
    fit();
    let live = true;
    document.fonts?.ready.then(() => live && fit());
    if (typeof ResizeObserver === "undefined") return () => void (live = false);
    const observer = new ResizeObserver(fit);
    observer.observe(area);
    return () => {
      live = false;
      observer.disconnect();
    };
  }, [areaRef, textRef, text, sizes]);
}

function StageDot({ status }: { status: SyncStatus }) {
  return <span className="stage-dot" style={{ background: status === "online" ? "#00d294" : "#fcbb00" }} />;
}

function StageOnAir({ state }: { state: LiveState }) {
  const { program } = state;
  return (
    <>
      {program ? (
        <span className="stage-pill" style={{ background: sectionColor(program.section) }}>
          {slideLabel(program)}
        </span>
      ) : null}
      {state.item ? <span className="stage-item-title">{state.item.title}</span> : null}
      {state.blackout ? <span className="stage-badge is-blackout">NOIR</span> : null}
      {state.logo ? <span className="stage-badge is-logo">LOGO</span> : null}
    </>
  );
}

function Stopwatch({ state, now, className = "stage-stopwatch" }: { state: LiveState; now: number; className?: string }) {
  const { timer } = state.stage;
  const seconds = Math.floor(timerElapsed(timer, now) / 1000);
  return (
    <span className={timer.running ? `${className} is-running` : className} data-testid="stage-stopwatch">
      ⏱ {formatMinSec(seconds)}
    </span>
  );
}

/** `before` goes ahead of the stopwatch: the musicians' key. */
function TopBar({ state, now, status, before }: StageViewProps & { before?: ReactNode }) {
  return (
    <div className="stage-top">
      <div className="stage-top-left">
        <StageDot status={status} />
        <StageOnAir state={state} />
      </div>
      <div className="stage-top-right">
        {before}
        <Stopwatch state={state} now={now} />
        <span className="stage-clock" data-testid="stage-clock">
          {formatClock(now)}
        </span>
      </div>
    </div>
  );
}

function StageMessage({ message }: { message: string }) {
  return (
    <AnimatePresence initial={false}>
      {message !== "" ? (
        <motion.div
          key="stage-message"
          className="stage-message"
          initial={messageMotion.hidden}
          animate={messageMotion.shown}
          exit={messageMotion.hidden}
          transition={messageMotion.transition}
        >
          {message}
        </motion.div>
      ) : null}
    </AnimatePresence>
  );
}

function FittedText({ text, sizes, className = "stage-current" }: { text: string; sizes?: TextSizes; className?: string }) {
  const area = useRef<HTMLDivElement>(null);
  const shown = useRef<HTMLDivElement>(null);
  useStageTextFit(area, shown, text, sizes);
  return (
    <div className={className} ref={area}>
      <div ref={shown} className={text ? "stage-current-text" : "stage-current-text is-empty"} data-testid="stage-current">
        {text || "—"}
      </div>
    </div>
  );
}

function LyricsLayout(props: StageViewProps) {
  const { state, now, status } = props;
  const current = stageCurrentText(state.program, now, state.programAt);
  return (
    <div className="stage-view" data-status={status}>
      <TopBar {...props} />
      <StageMessage message={state.stage.message} />
      <FittedText text={current} />
      <div className="stage-next">
        <div className="stage-next-heading">{state.next ? `Suivant · ${slideLabel(state.next)}` : "Suivant"}</div>
        <div className="stage-next-text" data-testid="stage-next">
          {stageNextText(state.next)}
        </div>
      </div>
    </div>
  );
}

function ChordPieceView({ piece }: { piece: ChordPiece }) {
  return (
    <span className="stage-chord-piece">
      <span className="stage-chord">
        {piece.chords.map((name, i) => (
          <span key={i} className="stage-chord-name">
            {name}
          </span>
        ))}
      </span>
      <span className="stage-chord-lyric">{piece.text}</span>
    </span>
  );
}

/** One lyric line with its chords on top; the line wraps only between words. */
function ChordLineView({ line }: { line: StageChordLine }) {
  if (line.chords.length === 0) return <div className="stage-chord-line is-plain">{line.lyric || "\u00a0"}</div>;
  const runs = cutChordLine(line.lyric, line.chords);
  return (
    <div className={line.lyric.trim() === "" ? "stage-chord-line is-chords-only" : "stage-chord-line"}>
      {runs.map((run, i) => {
        if (run.kind === "word")
          return (
            <span key={i} className="stage-chord-word">
              {run.pieces.map((piece) => (
                <ChordPieceView key={piece.at} piece={piece} />
              ))}
            </span>
          );
        return run.piece.chords.length > 0 ? <ChordPieceView key={i} piece={run.piece} /> : " ";
      })}
    </div>
  );
}

function ChordText({ lines }: { lines: StageChordLine[] }) {
  const area = useRef<HTMLDivElement>(null);
  const shown = useRef<HTMLDivElement>(null);
  useStageTextFit(area, shown, JSON.stringify(lines));
  return (
    <div className="stage-current" ref={area}>
      <div ref={shown} className="stage-current-text stage-chord-text" data-testid="stage-current">
        {lines.map((line, i) => (
          <ChordLineView key={i} line={line} />
        ))}
      </div>
    </div>
  );
}

function isSongItem(state: LiveState): boolean {
  return state.item?.slides.some((slide) => (SongSections as readonly string[]).includes(slide.section)) ?? false;
}

function Sequence({ state }: { state: LiveState }) {
  if (!state.item || !isSongItem(state)) return null;
  return (
    <ol className="stage-sequence" data-testid="stage-sequence" aria-label="Ordre du chant">
      {state.item.slides.map((slide, i) => (
        <li
          key={i}
          className={i === state.index ? "stage-sequence-tag is-live" : "stage-sequence-tag"}
          style={{ ["--tag-color" as string]: sectionColor(slide.section) }}
          title={slide.label}
          aria-current={i === state.index ? "step" : undefined}
        >
          {sectionTag(slide.label, slide.section)}
        </li>
      ))}
    </ol>
  );
}

/** The next slide's first line, with its chords when it is of the song on air. */
function nextFirstLine(state: LiveState): StageChordLine | null {
  const { next } = state;
  if (!next) return null;
  const sameSong = state.item?.slides.some((slide) => slide.id === next.id) ?? false;
  const lines = sameSong ? stageChordLines(next, stageTransposition(state)) : null;
  const first = lines?.find((line) => line.lyric.trim() !== "" || line.chords.length > 0);
  if (first) return first;
  const text = [next.title ?? "", ...next.text.lines].find((part) => part.trim() !== "");
  return text ? { lyric: text, chords: [] } : null;
}

// The band reads down the screen: the key by the clock, then the words with
// chords, then what comes next with the song's order beside it.
function MusiciansLayout(props: StageViewProps) {
  const { state, now, status } = props;
  const transposition = stageTransposition(state);
  const lines = stageChordLines(state.program, transposition);
  const keyText = lines || state.item?.music ? stageKeyText(state.program, transposition) : null;
  const next = nextFirstLine(state);
  return (
    <div className="stage-view is-musicians" data-status={status} data-layout="musiciens">
      <TopBar
        {...props}
        before={
          keyText ? (
            <span className="stage-key" data-testid="stage-key">
              {keyText}
            </span>
          ) : null
        }
      />
      <StageMessage message={state.stage.message} />
      {lines ? <ChordText lines={lines} /> : <FittedText text={stageCurrentText(state.program, now, state.programAt)} />}
      <div className="stage-next">
        <div className="stage-next-heading-row">
          <div className="stage-next-heading">{state.next ? `Suivant · ${slideLabel(state.next)}` : "Suivant"}</div>
          <Sequence state={state} />
        </div>
        <div className="stage-next-text is-first-line" data-testid="stage-next">
          {next ? <ChordLineView line={next} /> : "—"}
        </div>
      </div>
    </div>
  );
}

function SpeakerLayout(props: StageViewProps) {
  const { state, now, status } = props;
  const current = stageCurrentText(state.program, now, state.programAt);
  return (
    <div className="stage-view is-speaker" data-status={status} data-layout="orateur">
      <div className="stage-top">
        <div className="stage-top-left">
          <StageDot status={status} />
          <StageOnAir state={state} />
        </div>
      </div>
      <div className="stage-speaker-time">
        <span className="stage-speaker-clock" data-testid="stage-clock">
          {formatClock(now)}
        </span>
        <Stopwatch state={state} now={now} className="stage-stopwatch stage-speaker-stopwatch" />
      </div>
      <StageMessage message={state.stage.message} />
      <FittedText text={current} sizes={SpeakerTextSize} className="stage-current is-small" />
      <div className="stage-next stage-following" data-testid="stage-following">
        Ensuite&nbsp;: {state.item?.following ?? "—"}
      </div>
    </div>
  );
}

/**
 * A song slide in the stage's languages: one of them, or both with the
 * translation under the original after an empty line. The chords stay over
 * the original's lines, so a translation shown alone has none.
 */
export function stageSlide(slide: Slide | null, choice: SongLanguageChoice): Slide | null {
  if (!slide) return slide;
  const { lines, second } = songLinesFor(slide, choice);
  if (lines === slide.text.lines && !second) return slide.secondary && slide.kind === "song" ? { ...slide, secondary: undefined } : slide;
  const { secondary: _translation, ...rest } = slide;
  const shown = second ? [...lines, "", ...second] : lines;
  return { ...rest, text: { ...slide.text, lines: shown }, ...(choice === "second" ? { chords: undefined } : {}) };
}

export function StageView(props: StageViewProps) {
  const choice = songLanguageFor(props.state.songLanguages, "stage");
  const { program, next } = props.state;
  const state = { ...props.state, program: stageSlide(program, choice), next: stageSlide(next, choice) };
  props = { ...props, state };
  switch (props.layout ?? DefaultStageLayout) {
    case "musiciens":
      return <MusiciansLayout {...props} />;
    case "orateur":
      return <SpeakerLayout {...props} />;
    default:
      return <LyricsLayout {...props} />;
  }
}
