import type { HTMLAttributes } from "react";

/** A white rounded box with a thin border and a small shadow. */
export function Card({ className = "", children, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return (
    <div className={`rounded-lg border border-ink-line/60 bg-white shadow-sm ${className}`} {...rest}>
      {children}
    </div>
  );
}
