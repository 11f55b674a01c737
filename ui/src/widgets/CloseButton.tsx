import type { ButtonHTMLAttributes } from "react";

/** A small cross; "Закрыть" for assistive technology. */
export function CloseButton({ className = "", ...rest }: ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      type="button"
      aria-label="Закрыть"
      title="Закрыть"
      className={`inline-flex h-7 w-7 items-center justify-center rounded-md text-ink-muted hover:bg-ink-bg hover:text-ink ${className}`}
      {...rest}
    >
      <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
        <path d="M3.5 3.5l9 9m0-9l-9 9" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
      </svg>
    </button>
  );
}
