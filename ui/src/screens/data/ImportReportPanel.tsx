// ImportReportPanel.tsx: the summary of the last import inside the loading card: what was taken,
// what was left out and why, and the logs of an unknown format with a way to map their columns.
// Every file name and message comes from outside and is shown as text.
import { plural } from "../../format";
import type { ImportReport } from "../../records";
import { Button } from "../../widgets";
import { baseName } from "./mapping";

export interface ImportReportPanelProps {
  report: ImportReport;
  /** The full path of an unrecognised log whose columns the user wants to map. */
  onMap: (path: string) => void;
  onClose: () => void;
}

export function ImportReportPanel({ report, onMap, onClose }: ImportReportPanelProps) {
  const flights = report.flights.length;
  const photos = report.photos_added;
  return (
    <div className="mt-4 rounded-md bg-brand-tint/40 px-4 py-3 text-sm" data-testid="import-report">
      <div className="flex items-start justify-between gap-3">
        <div className="font-semibold text-ink">
          {`Загружено: ${flights} ${plural(flights, "полёт", "полёта", "полётов")}, ${photos} ${plural(photos, "снимок", "снимка", "снимков")}.`}
        </div>
        <Button className="shrink-0 px-2 py-0.5 text-xs" onClick={onClose}>
          Скрыть
        </Button>
      </div>
      <ul className="mt-1 space-y-0.5 break-words [overflow-wrap:anywhere]">
        {report.photos_outside > 0 && (
          <li className="text-ink">{`Снимков вне времени записей — не взяты: ${report.photos_outside}.`}</li>
        )}
        {report.photos_duplicate > 0 && (
          <li className="text-ink">{`Уже были в обследовании: ${report.photos_duplicate}.`}</li>
        )}
        {report.warnings.map((warning, i) => (
          <li key={`w${i}`} className="whitespace-pre-wrap text-amber-700">
            {warning}
          </li>
        ))}
        {report.failed.map(([, message], i) => (
          <li key={`f${i}`} className="whitespace-pre-wrap text-red-700">
            {message}
          </li>
        ))}
      </ul>
      {report.unknown.length > 0 && (
        <div className="mt-2">
          <p className="text-ink">
            Формат этих файлов программа не знает. Покажите, где в них время, координаты и концентрация, — дальше
            такие файлы будут читаться сами:
          </p>
          <ul className="mt-1 space-y-1">
            {report.unknown.map((path, i) => (
              <li key={`u${i}`} className="flex min-w-0 items-center justify-between gap-3">
                <span className="min-w-0 font-mono text-xs break-all text-ink" title={path}>
                  {baseName(path)}
                </span>
                <Button kind="ghost" className="shrink-0 px-2 py-0.5 text-xs" onClick={() => onMap(path)}>
                  Сопоставить столбцы
                </Button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
