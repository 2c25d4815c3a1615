// A slim amber band under the top bar for as long as another control room is connected:
// each publishes over the other, so both operators must know.
import { TriangleAlert } from "lucide-react";
import { otherControlsText } from "./otherControls";
import { useControlStore } from "../store";
import "./OtherControlNotice.css";

export function OtherControlNotice() {
  const others = useControlStore((s) => s.otherControls);
  const text = otherControlsText(others);
  if (text === null) return null;
  return (
    <div className="cr-other-control" role="status" data-testid="other-control-notice" data-count={others.count}>
      <TriangleAlert size={15} className="cr-other-control-icon" aria-hidden="true" />
      <span className="cr-other-control-text">{text}</span>
    </div>
  );
}
