// A description over a row of download buttons, the first one primary.
import { Download } from "lucide-react";
import { Button } from "../ui";

export interface ExportAction {
  label: string;
  testId: string;
  run: () => void;
}

export function ExportActions({ text, actions }: { text: string; actions: readonly ExportAction[] }) {
  return (
    <div className="ex-actions">
      <p className="ex-description">{text}</p>
      <div className="ex-action-row">
        {actions.map((action, index) => (
          <Button key={action.testId} variant={index === 0 ? "primary" : "soft"} data-testid={action.testId} onClick={action.run}>
            <Download size={16} aria-hidden />
            {action.label}
          </Button>
        ))}
      </div>
    </div>
  );
}
