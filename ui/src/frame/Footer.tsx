// Footer.tsx: the version with the update check at the left, settings and about at the right.
import { APP_VERSION } from "../version";
import type { UpdateStage } from "../updates/updaterController";

export interface FooterProps {
  stage: UpdateStage;
  onCheck: () => void;
  onSettings: () => void;
  onAbout: () => void;
}

export function Footer({ stage, onCheck, onSettings, onAbout }: FooterProps) {
  const checking = stage === "checking";
  return (
    <footer className="flex items-center justify-between gap-4 bg-brand px-4 py-2 text-xs text-brand-tint">
      <div className="flex items-center gap-3">
        <span>Corvanti Olvix v{APP_VERSION}</span>
        <button
          type="button"
          className="inline-flex items-center gap-1 hover:text-white disabled:cursor-not-allowed disabled:opacity-60"
          disabled={checking || stage === "downloading"}
          onClick={onCheck}
        >
          <svg
            viewBox="0 0 16 16"
            width="12"
            height="12"
            aria-hidden="true"
            className={checking ? "animate-spin" : undefined}
          >
            <path d="M13.5 8A5.5 5.5 0 1 1 11.9 4.1M13.5 2.5v3h-3" fill="none" stroke="currentColor" strokeWidth="1.5" />
          </svg>
          {checking ? "Проверка…" : "Проверить обновления"}
        </button>
        {stage === "uptodate" && <span>У вас последняя версия</span>}
      </div>
      <div className="flex items-center gap-4">
        <button type="button" className="hover:text-white" onClick={onSettings}>
          Настройки
        </button>
        <button type="button" className="hover:text-white" onClick={onAbout}>
          О программе
        </button>
      </div>
    </footer>
  );
}
