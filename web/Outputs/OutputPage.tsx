import type { OutputKind } from "../live/routing";

// Output page shell; the views themselves come with the rendering work.
export default function OutputPage({ kind }: { kind: OutputKind }) {
  return <main data-output-kind={kind} />;
}
