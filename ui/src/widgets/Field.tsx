import type { LabelHTMLAttributes, ReactNode } from "react";

export interface FieldProps extends LabelHTMLAttributes<HTMLLabelElement> {
  label: ReactNode;
  hint?: ReactNode;
}

/** A caption above its control and an optional hint below; the label element focuses the control. */
export function Field({ label, hint, className = "", children, ...rest }: FieldProps) {
  return (
    <label className={`block ${className}`} {...rest}>
      <span className="mb-1 block text-sm font-medium text-ink">{label}</span>
      {children}
      {hint !== undefined && <span className="mt-1 block text-[11px] text-ink-muted">{hint}</span>}
    </label>
  );
}
