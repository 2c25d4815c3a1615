import { useRef } from "react";

/**
 * `value`, or the one held since an earlier render when both say the same:
 * every state arrives as a new record, and an unchanged slide keeps its
 * reference so that what hangs on it is neither re-drawn nor re-animated.
 */
export function useSameContent<T>(value: T): T {
  const held = useRef<{ value: T; text: string } | null>(null);
  const current = held.current;
  if (current !== null && current.value === value) return value;
  const text = String(JSON.stringify(value));
  if (current !== null && current.text === text) return current.value;
  held.current = { value, text };
  return value;
}
