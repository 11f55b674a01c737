// DataScreen.tsx: the open survey's data: loading a memory card's folder or chosen files with a
// progress bar, the last import's summary, the survey's flights with their statistics, and the
// column mapping for logs of an unknown format.
import { useEffect, useRef, useState } from "react";
import { dialogs, errorText, invoke, listen, type Unlisten } from "../../platform";
import type { ImportProgress, ImportReport, ImportResult, Survey } from "../../records";
import { setBusy, setError, setSurvey, setView } from "../../state/actions";
import { appStore, useApp } from "../../state/store";
import { Button, Card, confirmAction } from "../../widgets";
import { ColumnMappingDialog } from "./ColumnMappingDialog";
import { FlightsTable } from "./FlightsTable";
import { ImportReportPanel } from "./ImportReportPanel";

const FILE_FILTERS = [
  { name: "Записи прибора и снимки", extensions: ["csv", "txt", "jpg", "jpeg", "CSV", "TXT", "JPG", "JPEG"] },
];

export function DataScreen() {
  const survey = useApp((s) => s.survey);
  const analysis = useApp((s) => s.analysis);
  const analyzing = useApp((s) => s.analyzing);
  const offsetMinutes = useApp((s) => s.prefs?.display_utc_offset_minutes ?? 180);

  const [progress, setProgress] = useState<ImportProgress | null>(null);
  const [report, setReport] = useState<ImportReport | null>(null);
  const [mappingPath, setMappingPath] = useState<string | null>(null);
  const progressListener = useRef<Unlisten | null>(null);
  // Events are taken only while this screen's import runs: a late one after the answer would
  // otherwise bring the bar back and keep the load buttons disabled.
  const importing = useRef(false);

  useEffect(() => {
    const off = listen<ImportProgress>("import:progress", (payload) => {
      if (importing.current) setProgress(payload);
    });
    progressListener.current = off;
    return () => {
      progressListener.current = null;
      off();
    };
  }, []);

  if (!survey) return null;

  const runImport = async (folders: string[], files: string[], profileId: string | null) => {
    const open: Survey | null = appStore.get().survey;
    if (!open || importing.current) return;
    importing.current = true;
    setBusy(true);
    setProgress({ done: 0, total: 1, current: "" });
    try {
      await progressListener.current?.ready;
      const result = await invoke<ImportResult>("survey_import", {
        request: { object_id: open.object_id, survey_id: open.id, folders, files, profile_id: profileId },
      });
      // An answer for a survey closed meanwhile must not replace the one open now.
      if (appStore.get().survey?.id === open.id) setSurvey(result.survey);
      setReport(result.report);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      importing.current = false;
      setBusy(false);
      setProgress(null);
    }
  };

  const chooseFolder = async () => {
    let folder: string | null;
    try {
      folder = await dialogs.open({ directory: true, title: "Папка с карты памяти прибора" });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    if (folder) await runImport([folder], [], null);
  };

  const chooseFiles = async () => {
    let files: string[] | null;
    try {
      files = await dialogs.open({ multiple: true, title: "Файлы прибора и снимки", filters: FILE_FILTERS });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    if (files && files.length > 0) await runImport([], files, null);
  };

  const removeFlight = async (stored: string) => {
    const asked = await confirmAction(
      `Убрать полёт «${stored}» из обследования? Копия файла удалится, исходник на карте памяти не трогается.`,
      "Убрать",
    );
    if (!asked) return;
    const open = appStore.get().survey;
    if (!open) return;
    try {
      const next = await invoke<Survey>("survey_remove_flight", { objectId: open.object_id, surveyId: open.id, stored });
      if (appStore.get().survey?.id === open.id) setSurvey(next);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const mapped = (profileId: string) => {
    const path = mappingPath;
    setMappingPath(null);
    setReport(null);
    if (path !== null) void runImport([], [path], profileId);
  };

  const running = progress !== null;
  const share = progress && progress.total > 0 ? Math.min(1, progress.done / progress.total) : 0;
  const flights = survey.flights.length;

  return (
    <div className="space-y-4">
      <Card className="p-5">
        <div className="flex flex-wrap items-start justify-between gap-4">
          <div className="min-w-0 flex-1">
            <h2 className="text-base font-semibold text-ink">Загрузка данных</h2>
            <p className="mt-1 max-w-2xl text-sm text-ink-muted">
              Укажите папку с карты памяти прибора — программа сама найдёт записи и снимки. У BL-CH4 400 записи лежат в
              папке <span className="font-mono text-xs">data</span>, снимки — в{" "}
              <span className="font-mono text-xs">MediaPicture</span>. Берутся только снимки, сделанные во время
              записей. Файлы копируются в обследование, исходники не меняются.
            </p>
          </div>
          <div className="flex shrink-0 gap-2">
            <Button kind="primary" disabled={running} onClick={() => void chooseFolder()}>
              Загрузить папку
            </Button>
            <Button disabled={running} onClick={() => void chooseFiles()}>
              Добавить файлы
            </Button>
          </div>
        </div>
        {progress && (
          <div className="mt-4" data-testid="import-progress">
            <div className="flex justify-between gap-3 text-xs text-ink-muted">
              <span className="min-w-0 truncate">{`Загрузка… ${progress.current}`}</span>
              <span className="shrink-0 tabular-nums">{`${progress.done} из ${progress.total}`}</span>
            </div>
            <div
              className="mt-1 h-2 overflow-hidden rounded-full bg-ink-bg"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={progress.total}
              aria-valuenow={progress.done}
            >
              <div className="h-full bg-brand-accent transition-[width]" style={{ width: `${share * 100}%` }} />
            </div>
          </div>
        )}
        {report && <ImportReportPanel report={report} onMap={setMappingPath} onClose={() => setReport(null)} />}
      </Card>

      <Card className="p-5">
        <div className="mb-3 flex items-center justify-between gap-4">
          <div className="flex items-baseline gap-2">
            <h2 className="text-base font-semibold text-ink">Полёты</h2>
            <span className="text-sm text-ink-muted">{`${flights} · снимков ${survey.photos.length}`}</span>
          </div>
          <Button kind="primary" disabled={flights === 0} onClick={() => setView("analysis")}>
            К анализу →
          </Button>
        </div>
        {flights === 0 ? (
          <p className="text-sm text-ink-muted">Полётов пока нет — загрузите папку с карты памяти.</p>
        ) : (
          <FlightsTable
            flights={survey.flights}
            analysis={analysis}
            analyzing={analyzing}
            offsetMinutes={offsetMinutes}
            onRemove={(stored) => void removeFlight(stored)}
          />
        )}
      </Card>

      {mappingPath !== null && (
        <ColumnMappingDialog path={mappingPath} onClose={() => setMappingPath(null)} onReady={mapped} />
      )}
    </div>
  );
}
