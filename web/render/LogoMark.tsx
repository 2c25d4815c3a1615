import { useId } from "react";

export interface LogoMarkProps {
  size?: number;
}

/** The square brand mark: a play triangle between two arcs. */
export function LogoMark({ size = 32 }: LogoMarkProps) {
  const gradientId = `logo-gradient-${useId().replace(/[^\w-]/g, "")}`;
  const paint = `url(#${gradientId})`;
  return (
    <svg width={size} height={size} viewBox="0 0 64 64" aria-hidden="true" focusable="false">
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="64" y2="64" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="#8b6cff" />
          <stop offset="1" stopColor="#22d3ee" />
        </linearGradient>
      </defs>
      <rect x={2} y={2} width={60} height={60} rx={16} fill="#0f1219" stroke={paint} strokeWidth={2.5} />
      <path d="M24 19.5v25l20-12.5z" fill={paint} />
      <path d="M47 18.5a20 20 0 0 1 0 28" fill="none" stroke={paint} strokeWidth={3} strokeLinecap="round" opacity={0.9} />
      <path d="M17 18.5a20 20 0 0 0 0 28" fill="none" stroke={paint} strokeWidth={3} strokeLinecap="round" opacity={0.55} />
    </svg>
  );
}
