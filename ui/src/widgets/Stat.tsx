import type { HTMLAttributes, ReactNode } from "react";

export interface StatProps extends HTMLAttributes<HTMLDivElement> {
  label: ReactNode;
  value: ReactNode;
  /** The value's colour, when it has one. */
  tone?: string;
}

export function Stat({ label, value, tone, className = "", ...rest }: StatProps) {
  return (
    <div className={className} {...rest}>
      <div className="text-[11px] text-ink-muted">{label}</div>
      <div className="text-sm font-semibold text-ink" style={tone ? { color: tone } : undefined}>
        {value}
      </div>
    </div>
  );
}
