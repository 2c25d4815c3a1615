// The turning ring shown while something is on its way.
import { LoaderCircle } from "lucide-react";
import "./Spinner.css";

export function Spinner({ size = 16, label }: { size?: number; label?: string }) {
  return <LoaderCircle size={size} className="cr-spinner" role={label ? "status" : undefined} aria-label={label} aria-hidden={label ? undefined : true} />;
}
