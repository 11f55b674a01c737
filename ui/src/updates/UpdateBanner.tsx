// UpdateBanner.tsx: the strip under the header that tells where an update stands.
import { CloseButton } from "../widgets";
import type { UpdateStage } from "./updaterController";

export interface UpdateBannerProps {
  stage: UpdateStage;
  version: string | null;
  notes: string | null;
  progress: number | null;
  error: string | null;
  /** An import or an act export is running: the restart waits for it. */
  busyWithWork: boolean;
  onInstall: () => void;
  onRestart: () => void;
  onDismiss: () => void;
}

const STRIP = "flex items-start gap-3 px-4 py-2 text-xs";

export function UpdateBanner(props: UpdateBannerProps) {
  const { stage, version, notes, progress, error, busyWithWork, onInstall, onRestart, onDismiss } = props;
  switch (stage) {
    case "idle":
    case "checking":
    case "uptodate":
      return null;
    case "failed":
      return (
        <div role="status" className={`${STRIP} bg-amber-100 text-amber-900`}>
          <span className="flex-1 whitespace-pre-wrap">{error}</span>
          <CloseButton className="h-5 w-5" onClick={onDismiss} />
        </div>
      );
    case "available":
      return (
        <div role="status" className={`${STRIP} items-center bg-brand-accent text-white`}>
          <span className="flex-1 whitespace-pre-wrap">
            Доступна версия <b>{version}</b>
            {notes ? ` — ${notes}` : null}
          </span>
          <button
            type="button"
            className="rounded bg-white px-2 py-0.5 font-semibold text-brand hover:bg-brand-tint"
            onClick={onInstall}
          >
            Обновить
          </button>
          <CloseButton className="h-5 w-5 text-white hover:bg-white/20 hover:text-white" onClick={onDismiss} />
        </div>
      );
    case "downloading": {
      const percent = progress === null ? null : Math.round(progress * 100);
      return (
        <div role="status" className={`${STRIP} flex-col bg-brand-accent text-white`}>
          <span>Загрузка обновления{percent === null ? "…" : ` — ${percent}%`}</span>
          <div className="h-1 w-full overflow-hidden rounded bg-white/30">
            <div data-testid="update-progress" className="h-full bg-white" style={{ width: `${percent ?? 40}%` }} />
          </div>
        </div>
      );
    }
    case "ready":
      return (
        <div role="status" className={`${STRIP} items-center bg-brand-accent text-white`}>
          <span className="flex-1">
            Версия {version} установлена.{" "}
            {busyWithWork ? "Идёт обработка — перезапустите программу, когда она закончится." : "Нужен перезапуск."}
          </span>
          <button
            type="button"
            className="rounded bg-white px-2 py-0.5 font-semibold text-brand hover:bg-brand-tint disabled:cursor-not-allowed disabled:opacity-40"
            disabled={busyWithWork}
            title={busyWithWork ? "Дождитесь окончания обработки" : undefined}
            onClick={onRestart}
          >
            Перезапустить
          </button>
        </div>
      );
  }
}
