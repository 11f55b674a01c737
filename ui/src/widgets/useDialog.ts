// useDialog.ts: the keyboard of a dialog, as users of desktop programs expect it: the focus goes
// into the dialog when it opens (its first field, else its primary button), Tab and Shift+Tab
// stay inside it, Escape closes it where closing is offered, Enter in a one-line field runs the
// primary action where the dialog names one, and the focus goes back to what opened it. Dialogs
// can lie over one another (the offline maps over the settings): only the topmost one answers.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

export interface DialogKeys {
  /** Escape closes the dialog; null: Escape does nothing here. */
  onEscape: (() => void) | null;
  /** Enter in a one-line field: the primary action while it is enabled, else undefined. */
  onSubmit?: (() => void) | undefined;
}

/** The open dialogs, the topmost last. */
const open: object[] = [];

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

// One-line fields: Enter there means "done"; in a text area, a list or on a button it does not.
const ONE_LINE = new Set(["text", "search", "number", "date", "email", "tel", "url", "password", "time", "month", "week"]);

function isField(el: Element): boolean {
  if (el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) return true;
  return el instanceof HTMLInputElement && ONE_LINE.has(el.type);
}

function isOneLineField(el: EventTarget | null): boolean {
  return el instanceof HTMLInputElement && ONE_LINE.has(el.type) && !el.readOnly;
}

// Fields drawn by the web view in parts that Tab walks (day, month, year).
const IN_PARTS = new Set(["date", "time", "datetime-local", "month", "week"]);

function hasParts(el: Element | null): boolean {
  return el instanceof HTMLInputElement && IN_PARTS.has(el.type);
}

/** What Tab walks through in the panel, in document order. */
export function focusables(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex >= 0);
}

/** Where the focus goes when the dialog opens. */
function initialFocus(panel: HTMLElement): HTMLElement {
  const all = focusables(panel);
  return (
    all.find(isField) ??
    all.find((el) => el.dataset.kind === "primary") ??
    all.find((el) => el.getAttribute("aria-label") !== "Закрыть") ??
    all[0] ??
    panel
  );
}

export function useDialog(panel: RefObject<HTMLElement | null>, keys: DialogKeys): void {
  const latest = useRef(keys);
  latest.current = keys;
  const me = useRef({}).current;

  // Before paint: the dialog takes the focus as it appears.
  useLayoutEffect(() => {
    open.push(me);
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const box = panel.current;
    if (box) {
      if (box.tabIndex < 0 && !box.hasAttribute("tabindex")) box.tabIndex = -1;
      initialFocus(box).focus();
    }
    return () => {
      open.splice(open.indexOf(me), 1);
      // Back to what opened the dialog, if it is still there; else leave the focus be.
      if (opener && opener.isConnected && opener !== document.body) opener.focus();
    };
  }, []);

  useEffect(() => {
    // The direction of the last Tab: where a focus that slipped out comes back in.
    let backwards = false;
    const onKey = (event: KeyboardEvent) => {
      const box = panel.current;
      if (!box || open.at(-1) !== me || event.defaultPrevented) return;
      if (event.key === "Escape") {
        const close = latest.current.onEscape;
        if (close) {
          event.preventDefault();
          close();
        }
        return;
      }
      // Shift+Tab arrives in this web view as the key "Unidentified" of the Tab key's code
      // (GTK's ISO_Left_Tab): the code tells it.
      if (event.key === "Tab" || event.code === "Tab") {
        backwards = event.shiftKey;
        // A date field walks its own day, month and year with Tab: let it, and bring the
        // focus back (below) should it leave the dialog from there.
        if (hasParts(document.activeElement)) return;
        const all = focusables(box);
        event.preventDefault();
        if (all.length === 0) {
          box.focus();
          return;
        }
        const at = all.indexOf(document.activeElement as HTMLElement);
        const next = event.shiftKey ? (at <= 0 ? all.length - 1 : at - 1) : at < 0 || at === all.length - 1 ? 0 : at + 1;
        all[next]!.focus();
        return;
      }
      if (event.key === "Enter" && !event.isComposing && isOneLineField(event.target) && box.contains(event.target as Node)) {
        const submit = latest.current.onSubmit;
        if (submit) {
          event.preventDefault();
          submit();
        }
      }
    };
    const onFocusIn = (event: FocusEvent) => {
      const box = panel.current;
      if (!box || open.at(-1) !== me || box.contains(event.target as Node)) return;
      const all = focusables(box);
      (backwards ? all.at(-1) : all[0])?.focus();
    };
    document.addEventListener("focusin", onFocusIn);
    // On the window, in the bubbling phase: a control that takes a key for itself can still
    // stop it first; and Escape pressed anywhere (the focus on the page's body) closes too.
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
    };
  }, []);
}
