// A long list that draws only the rows in view, and a few around them: a
// library of a thousand songs costs the page what twenty rows do, when it
// changes and when it is laid out. The list scrolls itself; the rows are
// of one height, read from two drawn rows.
import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";

export interface WindowedRows {
  /** On the scrolling list. */
  readonly listRef: React.RefObject<HTMLDivElement | null>;
  /** The rows to draw: `start` to `end`, not included. */
  readonly start: number;
  readonly end: number;
  /** Stand for the rows left out, above and below. */
  readonly before: CSSProperties;
  readonly after: CSSProperties;
}

interface View {
  top: number;
  height: number;
  pitch: number;
}

/** `pitch`: a row's height with the gap after it, until two drawn rows tell; `unlaid`: how many rows to draw where nothing is laid out. */
export function useWindowedRows(count: number, { pitch = 31, overscan = 12, unlaid = 40 } = {}): WindowedRows {
  const listRef = useRef<HTMLDivElement | null>(null);
  const [view, setView] = useState<View>({ top: 0, height: 0, pitch });

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    const measure = () => {
      const rows = list.querySelectorAll<HTMLElement>(':scope > [role="listitem"]');
      setView((held) => {
        const read = rows.length >= 2 ? rows[1].offsetTop - rows[0].offsetTop : 0;
        const next = { top: list.scrollTop, height: list.clientHeight, pitch: read > 0 ? read : held.pitch };
        return next.top === held.top && next.height === held.height && next.pitch === held.pitch ? held : next;
      });
    };
    measure();
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    resized?.observe(list);
    list.addEventListener("scroll", measure, { passive: true });
    return () => {
      resized?.disconnect();
      list.removeEventListener("scroll", measure);
    };
  }, []);

  let start = 0;
  let end = Math.min(count, unlaid);
  if (view.height > 0) {
    const first = Math.floor(view.top / view.pitch);
    start = Math.max(0, Math.min(first, count) - overscan);
    end = Math.min(count, first + Math.ceil(view.height / view.pitch) + overscan);
  }
  return {
    listRef,
    start,
    end,
    before: { height: start * view.pitch, flex: "none" },
    after: { height: (count - end) * view.pitch, flex: "none" },
  };
}
