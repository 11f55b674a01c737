// AboutDialog.tsx: the version, what the program does, the agreement and the notices, as the
// application ships them. The texts are shown as plain text, never markup: the agreement as it
// stands, the notices (Markdown) without their marks.
import { useEffect, useState } from "react";
import { invoke } from "../platform";
import type { LegalNotices } from "../records";
import { CloseButton, DialogFrame } from "../widgets";
import { plainNotices } from "./plainNotices";

type Tab = "about" | "eula" | "third_party";

const TABS: ReadonlyArray<{ key: Tab; label: string }> = [
  { key: "about", label: "О программе" },
  { key: "eula", label: "Соглашение" },
  { key: "third_party", label: "Сторонние компоненты" },
];

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const [notices, setNotices] = useState<LegalNotices | null>(null);
  const [tab, setTab] = useState<Tab>("about");

  useEffect(() => {
    let live = true;
    invoke<LegalNotices>("legal_notices").then(
      (answer) => {
        if (live) setNotices(answer);
      },
      () => {
        // The notices stay absent: "…" and "Загрузка…" keep showing.
      },
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <DialogFrame
      onClose={onClose}
      label="Corvanti Olvix"
      backdropTestId="about-backdrop"
      panelClassName="flex h-[min(80vh,640px)] w-full max-w-2xl flex-col"
    >
      <div className="flex items-center justify-between border-b border-ink-line/60 px-5 py-3">
        <h2 className="text-base font-semibold text-ink">Corvanti Olvix</h2>
        <CloseButton onClick={onClose} />
      </div>
      <div role="tablist" className="flex gap-4 border-b border-ink-line/60 px-5">
        {TABS.map(({ key, label }) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            onClick={() => setTab(key)}
            className={`-mb-px border-b-2 py-2 text-sm ${
              tab === key ? "border-brand-accent text-ink" : "border-transparent text-ink-muted hover:text-ink"
            }`}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="min-h-0 flex-1 overflow-y-auto px-5 py-4 text-sm text-ink">
        {tab === "about" ? (
          <div className="space-y-3">
            <div className="flex gap-2">
              <span className="text-ink-muted">Версия</span>
              <span className="font-semibold">{notices?.version ?? "…"}</span>
            </div>
            <p>
              Обработка данных газоанализаторов с беспилотников: карта и график концентраций, поиск участков с
              повышенной концентрацией, хранение обследований и акт обследования.
            </p>
            <p>
              Вся обработка идёт на этом компьютере. Записи приборов, координаты, снимки и акты никуда не передаются.
            </p>
            <p className="text-xs text-ink-muted">
              Полные тексты соглашения и лицензий сторонних компонентов — на соседних вкладках. Те же файлы лежат
              внутри установленной программы.
            </p>
          </div>
        ) : notices ? (
          <pre className="whitespace-pre-wrap break-words font-mono text-xs">
            {tab === "third_party" ? plainNotices(notices.third_party) : notices.eula}
          </pre>
        ) : (
          <div className="text-ink-muted">Загрузка…</div>
        )}
      </div>
    </DialogFrame>
  );
}
