// A long list drawn in two steps: its first rows with the change that brought
// it, the rest in a transition just after, so that a keystroke only waits for
// the rows in view.
import { startTransition, useEffect, useState } from "react";

/** How many of the `count` rows of `list` to draw now: `first` when it is new, then all of them. */
export function useRowsInStages(list: unknown, count: number, first: number): number {
  const [drawn, setDrawn] = useState({ list, rows: first });
  const rows = drawn.list === list ? drawn.rows : first;
  useEffect(() => {
    if (rows < count) startTransition(() => setDrawn({ list, rows: count }));
  }, [list, rows, count]);
  return Math.min(rows, count);
}
