import { useRef, type ReactNode } from "react";
import { CloseButton } from "./CloseButton";
import { useDialog } from "./useDialog";

export interface ModalProps {
  title: ReactNode;
  onClose: () => void;
  /** 56rem instead of 32rem. */
  wide?: boolean;
  /** Right-aligned buttons under the body. */
  footer?: ReactNode;
  /** What Enter in a one-line field does: the primary action while it is enabled, else undefined. */
  onSubmit?: (() => void) | undefined;
  children?: ReactNode;
}

export interface DialogFrameProps {
  onClose: () => void;
  /** The panel's size and layout classes. */
  panelClassName: string;
  label?: string;
  backdropTestId?: string;
  /** Enter in a one-line field; see `ModalProps.onSubmit`. */
  onSubmit?: (() => void) | undefined;
  children?: ReactNode;
}

/**
 * A panel over a dimmed backdrop; Escape and a press on the backdrop close it. The keyboard
 * stays inside it while it is the topmost dialog (`useDialog`).
 */
export function DialogFrame({ onClose, panelClassName, label, backdropTestId, onSubmit, children }: DialogFrameProps) {
  const panel = useRef<HTMLDivElement>(null);
  useDialog(panel, { onEscape: onClose, onSubmit });

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-ink/40 p-4"
      data-testid={backdropTestId}
      onMouseDown={(event) => {
        // Only a press on the backdrop itself: one inside the panel bubbles up with another target.
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className={`rounded-lg bg-white shadow-xl ${panelClassName}`}
      >
        {children}
      </div>
    </div>
  );
}

/** A titled dialog with an optional row of buttons under a scrolling body. */
export function Modal({ title, onClose, wide = false, footer, onSubmit, children }: ModalProps) {
  return (
    <DialogFrame
      onClose={onClose}
      onSubmit={onSubmit}
      panelClassName={`flex max-h-[min(88vh,760px)] w-full flex-col ${wide ? "max-w-4xl" : "max-w-lg"}`}
    >
      <div className="flex items-center justify-between gap-3 border-b border-ink-line/60 px-5 py-3">
        <h2 className="min-w-0 break-words text-base font-semibold text-ink">{title}</h2>
        <CloseButton onClick={onClose} />
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">{children}</div>
      {footer !== undefined && (
        <div className="flex justify-end gap-2 border-t border-ink-line/60 px-5 py-3">{footer}</div>
      )}
    </DialogFrame>
  );
}
