// A text to hand over (a link, an address) with a button that copies it.
import { Check, Copy } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import "./CopyField.css";

export interface CopyFieldProps {
  text: string;
  /** Shown whole over several lines instead of cut: a link someone may have to type. */
  wrap?: boolean;
}

const CopiedMs = 1500;

/** The browser's older copy command, for pages where the clipboard interface is missing or refused (plain http on the network). */
function copyThroughTextArea(text: string): void {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.setAttribute("aria-hidden", "true");
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.left = "0";
  area.style.opacity = "0";
  area.style.pointerEvents = "none";
  document.body.appendChild(area);
  try {
    area.select();
    document.execCommand("copy");
  } catch {
    // Nothing more to try; the text stays visible to copy by hand.
  } finally {
    area.remove();
  }
}

async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    copyThroughTextArea(text);
  }
}

export function CopyField({ text, wrap = false }: CopyFieldProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    await copyText(text);
    setCopied(true);
    // A second click restarts the 1.5 s.
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), CopiedMs);
  };

  return (
    <div className="cv-copy-field">
      <code className={wrap ? "cv-copy-text is-wrapped" : "cv-copy-text"} title={text}>
        {text}
      </code>
      <button type="button" className={copied ? "cv-copy-button cv-copy-button--done" : "cv-copy-button"} onClick={() => void copy()} data-testid="copy-button">
        {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
        {copied ? "Copié" : "Copier"}
      </button>
    </div>
  );
}
