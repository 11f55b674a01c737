import type { InputHTMLAttributes } from "react";

/** The common look of every input. */
export const INPUT_CLASS =
  "w-full rounded-md border border-ink-line bg-white px-2.5 py-1.5 text-sm text-ink outline-none focus:border-brand-accent focus:ring-2 focus:ring-brand-accent/30";

export function TextInput({ className = "", type = "text", ...rest }: InputHTMLAttributes<HTMLInputElement>) {
  return <input type={type} className={`${INPUT_CLASS} ${className}`} {...rest} />;
}
