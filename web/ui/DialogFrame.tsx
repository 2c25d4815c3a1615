// The frame every control-room dialog sits in: a dimmed backdrop, a panel
// with a head (icon, title, subtitle, close) and scrolling content.
import { X } from "lucide-react";
import { motion } from "motion/react";
import { useId, type MouseEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import "./DialogFrame.css";

export interface DialogFrameProps {
  title: string;
  subtitle?: string;
  icon?: ReactNode;
  wide?: boolean;
  onClose?: () => void;
  children: ReactNode;
}

// Fast out, slow settle.
const PanelEase = [0.16, 1, 0.3, 1] as const;

export function DialogFrame({ title, subtitle, icon, wide = false, onClose, children }: DialogFrameProps) {
  const titleId = useId();
  // Only a press on the backdrop itself: presses inside the panel, or in a
  // dialog opened above this one, reach here through React's bubbling too.
  const closeOutside = (event: MouseEvent) => {
    if (event.target === event.currentTarget) onClose?.();
  };
  // On the body, so that a dialog opened from inside a blurred panel still covers the window.
  return createPortal(
    <div className="cv-dialog-backdrop" onMouseDown={closeOutside} data-testid="dialog-backdrop">
      <motion.div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className={wide ? "cv-dialog cv-dialog--wide" : "cv-dialog"}
        initial={{ opacity: 0, y: 14, scale: 0.98 }}
        animate={{ opacity: 1, y: 0, scale: 1 }}
        transition={{ duration: 0.22, ease: PanelEase }}
      >
        <header className="cv-dialog-head">
          {icon && <div className="cv-dialog-icon">{icon}</div>}
          <div className="cv-dialog-titles">
            <h2 id={titleId} className="cv-dialog-title">
              {title}
            </h2>
            {subtitle && <p className="cv-dialog-subtitle">{subtitle}</p>}
          </div>
          <button type="button" className="cv-dialog-close" aria-label="Fermer" title="Fermer" onClick={onClose} data-testid="dialog-close">
            <X size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="cv-dialog-body">{children}</div>
      </motion.div>
    </div>,
    document.body,
  );
}
