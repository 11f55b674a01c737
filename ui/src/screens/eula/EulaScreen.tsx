// EulaScreen.tsx: the agreement gate. Nothing else is drawn until the agreement is accepted; the
// text must be scrolled to its end first. The text is shown as plain preformatted text.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { invoke, processControl } from "../../platform";
import type { EulaState } from "../../records";
import { Button } from "../../widgets";

/** How close to the end of the text a scroll counts as read, in pixels. */
export const READ_SLACK_PX = 24;

export function scrolledToEnd(box: { scrollTop: number; clientHeight: number; scrollHeight: number }): boolean {
  return box.scrollTop + box.clientHeight >= box.scrollHeight - READ_SLACK_PX;
}

export function EulaScreen({ onAccepted }: { onAccepted: () => void }) {
  const [state, setState] = useState<EulaState | null>(null);
  const [read, setRead] = useState(false);
  const [accepting, setAccepting] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let live = true;
    invoke<EulaState>("eula_state").then(
      (answer) => {
        if (!live) return;
        setState(answer);
        if (answer.accepted) onAccepted();
      },
      () => {
        // No answer: the screen keeps showing "Загрузка…".
      },
    );
    return () => {
      live = false;
    };
    // Asked once on opening.
  }, []);

  const showsText = state !== null && !state.accepted;

  // A text that fits without scrolling counts as read at once.
  useLayoutEffect(() => {
    const element = box.current;
    if (showsText && element && element.scrollHeight <= element.clientHeight) setRead(true);
  }, [showsText]);

  const onScroll = useCallback(() => {
    const element = box.current;
    if (element && scrolledToEnd(element)) setRead(true);
  }, []);

  const accept = async () => {
    setAccepting(true);
    try {
      await invoke<null>("eula_accept");
    } catch {
      // The screen stays as it was and the button can be pressed again.
      setAccepting(false);
      return;
    }
    onAccepted();
  };

  if (!showsText) {
    return <div className="flex h-screen items-center justify-center text-sm text-ink-muted">Загрузка…</div>;
  }

  return (
    <div className="flex h-screen flex-col bg-ink-bg">
      <header className="flex items-center gap-4 bg-brand px-6 py-3 text-white">
        <img src="/logo.svg" alt="Corvanti" className="h-9" />
        <span className="h-8 w-px bg-white/30" />
        <div>
          <h1 className="text-base font-bold">Лицензионное соглашение</h1>
          <div className="text-xs text-brand-tint">Прочитайте перед началом работы</div>
        </div>
      </header>
      <div className="mx-auto flex min-h-0 w-full max-w-4xl flex-1 flex-col gap-4 p-6">
        <div
          ref={box}
          data-testid="eula-text"
          onScroll={onScroll}
          className="min-h-0 flex-1 overflow-y-auto rounded-lg border border-ink-line/60 bg-white p-5"
        >
          <pre className="whitespace-pre-wrap break-words font-mono text-xs text-ink">{state.text}</pre>
        </div>
        <div className="flex items-center justify-between gap-4">
          <span className="text-sm text-ink-muted">
            {read ? "Продолжая, вы принимаете условия соглашения." : "Пролистайте текст до конца, чтобы продолжить."}
          </span>
          <div className="flex gap-2">
            <Button onClick={() => void processControl.exit(0)}>Не принимаю</Button>
            <Button kind="primary" disabled={!read || accepting} onClick={() => void accept()}>
              Принимаю
            </Button>
          </div>
        </div>
      </div>
    </div>
  );
}
