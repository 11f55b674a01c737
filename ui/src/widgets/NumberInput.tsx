import { useState, type InputHTMLAttributes } from "react";
import { INPUT_CLASS } from "./TextInput";

/**
 * What a typed text means: the first "," read as ".", an empty text null (or 0 where empty is
 * not allowed), anything else its number when finite; `undefined` means ignore the keystroke.
 */
export function parseNumberText(text: string, allowEmpty: boolean): number | null | undefined {
  const normalised = text.replace(",", ".");
  if (normalised.trim() === "") return allowEmpty ? null : 0;
  const value = Number(normalised);
  return Number.isFinite(value) ? value : undefined;
}

// A lone minus sign is how every negative number starts: kept on screen, no value yet.
const isSignOnly = (text: string) => text.trim() === "-";

export interface NumberInputProps
  extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type" | "min" | "step"> {
  value: number | null;
  onChange: (value: number | null) => void;
  allowEmpty?: boolean;
  min?: number;
  step?: number | "any";
}

/**
 * Hands on only finite numbers (or null where empty is allowed); null shows an empty box.
 * A text box rather than the browser's number box: that one drops a typed "2,5" before the page
 * sees it. The box keeps what the user typed ("2," on the way to "2,5") while it means the
 * value held, and shows the value afresh when it changes from outside.
 */
export function NumberInput({ value, onChange, allowEmpty = false, min, step, className = "", ...rest }: NumberInputProps) {
  const [text, setText] = useState(value === null ? "" : String(value));
  const typed = parseNumberText(text, allowEmpty);
  const shown =
    isSignOnly(text) || (typed !== undefined && typed === value) ? text : value === null ? "" : String(value);
  return (
    <input
      type="text"
      inputMode="decimal"
      className={`${INPUT_CLASS} ${className}`}
      value={shown}
      min={min}
      step={step}
      onChange={(event) => {
        if (isSignOnly(event.target.value)) {
          setText(event.target.value);
          return;
        }
        const next = parseNumberText(event.target.value, allowEmpty);
        if (next === undefined) return;
        setText(event.target.value);
        onChange(next);
      }}
      {...rest}
    />
  );
}
