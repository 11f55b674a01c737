import { useEffect, type ReactNode } from "react";
import { CloseButton } from "./CloseButton";

export interface ModalProps {
  title: ReactNode;
  onClose: () => void;
  /** 56rem instead of 32rem. */
  wide?: boolean;
  /** Right-aligned buttons under the body. */
  footer?: ReactNode;
  children?: ReactNode;
}

export interface DialogFrameProps {
  onClose: () => void;
  /** The panel's size and layout classes. */
  panelClassName: string;
  label?: string;
  backdropTestId?: string;
  children?: ReactNode;
}

/** A panel over a dimmed backdrop; Escape anywhere and a press on the backdrop close it. */
export function DialogFrame({ onClose, panelClassName, label, backdropTestId, children }: DialogFrameProps) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-ink/40 p-4"
      data-testid={backdropTestId}
      onMouseDown={(event) => {
        // Only a press on the backdrop itself: one inside the panel bubbles up with another target.
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-modal="true" aria-label={label} className={`rounded-lg bg-white shadow-xl ${panelClassName}`}>
        {children}
      </div>
    </div>
  );
}

/** A titled dialog with an optional row of buttons under a scrolling body. */
export function Modal({ title, onClose, wide = false, footer, children }: ModalProps) {
  return (
    <DialogFrame
      onClose={onClose}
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
