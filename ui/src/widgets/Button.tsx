import type { ButtonHTMLAttributes } from "react";

export type ButtonKind = "primary" | "secondary" | "danger" | "ghost";

const KINDS: Record<ButtonKind, string> = {
  primary: "bg-brand text-white font-semibold hover:bg-brand-accent",
  secondary: "border border-ink-line text-ink hover:bg-ink-bg",
  danger: "border border-red-300 text-red-700 hover:bg-red-50",
  ghost: "text-brand-accent hover:bg-brand-tint/50",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  kind?: ButtonKind;
}

export function Button({ kind = "secondary", className = "", type = "button", children, ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      data-kind={kind}
      className={`inline-flex items-center gap-1.5 rounded-md px-3 py-1.5 text-sm transition-colors disabled:cursor-not-allowed disabled:opacity-40 ${KINDS[kind]} ${className}`}
      {...rest}
    >
      {children}
    </button>
  );
}
