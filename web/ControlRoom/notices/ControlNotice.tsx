// The control room's transient notice (the store's toast), bottom centre, with
// its button when it has one ("Ouvrir le dossier" after a file is saved).
import { CircleCheck, TriangleAlert } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { useEffect } from "react";
import { createPortal } from "react-dom";
import { watchHostDownloads } from "../../export/downloadFile";
import { Button } from "../../ui";
import { useControlStore } from "../store";
import type { ToastTone } from "../store/notices";
import "./ControlNotice.css";

const ToneIcons = { ok: CircleCheck, warn: TriangleAlert } as const satisfies Record<ToastTone, unknown>;

export function ControlNotice() {
  const toast = useControlStore((s) => s.toast);
  const Icon = toast ? ToneIcons[toast.tone] : null;
  const notify = useControlStore((s) => s.notify);
  // The files the desktop host's engine saves by itself are announced here too.
  useEffect(() => watchHostDownloads(notify), [notify]);
  // On the body, beside the dialogs, so that a notice raised from a dialog shows above its backdrop.
  return createPortal(
    <div className="cr-notice-anchor" role="status" aria-live="polite">
      {/* Keyed by id: a newer notice leaves the old one to fade out and enters afresh. */}
      <AnimatePresence>
        {toast && Icon && (
          <motion.div
            key={toast.id}
            className={`cr-notice cr-notice--${toast.tone}${toast.action ? " cr-notice--action" : ""}`}
            data-testid="control-notice"
            data-tone={toast.tone}
            initial={{ opacity: 0, y: 16, scale: 0.98 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={{ opacity: 0, y: 8 }}
            transition={{ duration: 0.22, ease: [0.16, 1, 0.3, 1] }}
          >
            <Icon size={16} className="cr-notice-icon" aria-hidden="true" />
            <span className="cr-notice-text">{toast.text}</span>
            {toast.action && (
              <Button variant="soft" className="cr-notice-action" data-testid="control-notice-action" onClick={toast.action.run}>
                {toast.action.label}
              </Button>
            )}
          </motion.div>
        )}
      </AnimatePresence>
    </div>,
    document.body,
  );
}
