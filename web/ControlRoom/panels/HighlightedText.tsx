// A verse with the words of a search marked, accents, case and the œ/æ ligatures ignored.
import { markedRuns } from "./scriptureTabModel";

export interface HighlightedTextProps {
  text: string;
  query: string;
}

export function HighlightedText({ text, query }: HighlightedTextProps) {
  return (
    <>
      {markedRuns(text, query).map((run, at) =>
        run.marked ? (
          <mark key={at} className="cr-bible-mark">
            {run.text}
          </mark>
        ) : (
          <span key={at}>{run.text}</span>
        ),
      )}
    </>
  );
}
