// The band's reading of a song with chords, in the item view: a transposition
// and a capo the stage screens follow, saved with the song.
import { Minus, Plus, RotateCcw } from "lucide-react";
import type { Item } from "../../content/model";
import { bandKeyLine, semitonesText } from "../../live/bandMusic";
import { CapoRange, itemMusic, TransposeRange } from "../../live/state";
import { Button } from "../../ui";
import { useControlStore } from "../store";

interface StepperProps {
  label: string;
  value: string;
  testId: string;
  onStep: (by: number) => void;
  canDown: boolean;
  canUp: boolean;
}

function Stepper({ label, value, testId, onStep, canDown, canUp }: StepperProps) {
  return (
    <span className="cr-band-stepper" data-testid={testId}>
      <span className="cr-band-stepper-label">{label}</span>
      <Button variant="ghost" aria-label={`${label} : moins`} disabled={!canDown} onClick={() => onStep(-1)}>
        <Minus size={14} aria-hidden />
      </Button>
      <output className="cr-band-stepper-value" aria-label={label}>
        {value}
      </output>
      <Button variant="ghost" aria-label={`${label} : plus`} disabled={!canUp} onClick={() => onStep(1)}>
        <Plus size={14} aria-hidden />
      </Button>
    </span>
  );
}

export function BandMusicControls({ item }: { item: Item }) {
  const notation = useControlStore((s) => s.live.chordNotation);
  const music = itemMusic(item);
  if (!music) return null;
  const setMusic = (change: { transpose?: number; capo?: number }) => void useControlStore.getState().setMusic(item.id, change);
  const changed = music.transpose !== 0 || music.capo !== 0;
  return (
    <div className="cr-band-music" data-testid="band-music">
      <Stepper
        label="Transposition"
        testId="band-transpose"
        value={semitonesText(music.transpose)}
        canDown={music.transpose > TransposeRange.min}
        canUp={music.transpose < TransposeRange.max}
        onStep={(by) => setMusic({ transpose: music.transpose + by })}
      />
      <Stepper
        label="Capo"
        testId="band-capo"
        value={String(music.capo)}
        canDown={music.capo > CapoRange.min}
        canUp={music.capo < CapoRange.max}
        onStep={(by) => setMusic({ capo: music.capo + by })}
      />
      <span className="cr-band-key" data-testid="band-key">
        {bandKeyLine(music, notation)}
      </span>
      {changed && (
        <Button variant="ghost" data-testid="band-reset" title="Revenir à la tonalité écrite, sans capo" onClick={() => setMusic({ transpose: 0, capo: 0 })}>
          <RotateCcw size={14} aria-hidden /> Tonalité d'origine
        </Button>
      )}
    </div>
  );
}
