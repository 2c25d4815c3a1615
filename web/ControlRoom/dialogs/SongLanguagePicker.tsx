// What one screen shows of a bilingual song: the first language, the second or both.
import { songLanguageFor, type SongLanguageChoice, type SongLanguageTarget } from "../../live/songLanguages";
import { useControlStore } from "../store";
import "./SongLanguagePicker.css";

const Choices: readonly { value: SongLanguageChoice; label: string }[] = [
  { value: "first", label: "Langue 1" },
  { value: "second", label: "Langue 2" },
  { value: "both", label: "Les deux" },
];

export function SongLanguagePicker({ target, caption = "Chants bilingues" }: { target: SongLanguageTarget; caption?: string }) {
  const chosen = useControlStore((s) => songLanguageFor(s.live.songLanguages, target));
  return (
    <div className="cr-song-languages" role="group" aria-label={`${caption} : langue affichée`} data-testid={`song-language-${target}`}>
      <span className="cr-song-languages-caption">{caption}</span>
      {Choices.map(({ value, label }) => (
        <button
          key={value}
          type="button"
          className={chosen === value ? "cr-song-language is-chosen" : "cr-song-language"}
          aria-pressed={chosen === value}
          data-choice={value}
          onClick={() => useControlStore.getState().setSongLanguage(target, value)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
