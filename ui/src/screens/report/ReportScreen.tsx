// ReportScreen.tsx: the open survey's act: its options, the organisation details for this act,
// the survey's details, a live preview and the export to PDF or DOCX.
import { useCallback, useEffect, useRef, useState } from "react";
import type { MapApiRef } from "../../map/mapApi";
import { dialogs, errorText, invoke } from "../../platform";
import { photoUrl } from "../../platform/photoUrl";
import type { Preferences, Requisites, Survey, SurveyDetails } from "../../records";
import { setBusy, setError, setSurvey, setView } from "../../state/actions";
import { appStore, useApp } from "../../state/store";
import { Button, Card, Field, INPUT_CLASS, TextInput, parseNumberText } from "../../widgets";
import { proposedActName, type ActDocument, type ReportOptions } from "./document";
import { ReportPreview } from "./ReportPreview";

/** The pause after the last change before a preview is asked: a preview runs the whole analysis. */
export const PREVIEW_DELAY_MS = 350;

export type ExportFormat = "pdf" | "docx";

const EXPORTS: Record<ExportFormat, { title: string; filter: { name: string; extensions: string[] } }> = {
  pdf: { title: "Сохранить акт в PDF", filter: { name: "PDF", extensions: ["pdf", "PDF"] } },
  docx: { title: "Сохранить акт в Word", filter: { name: "Word", extensions: ["docx", "DOCX"] } },
};

export function defaultOptions(prefs: Preferences): ReportOptions {
  return { number: "", place: "", date: null, requisites: { ...prefs.requisites }, cards: true, max_cards: 10 };
}

/** The cards limit as typed: to the nearest whole number and at least 1 (an emptied field gives 1). */
export function toMaxCards(value: number | null): number {
  return Math.max(1, Math.round(value ?? 0));
}

// The act's own copy of the requisites: the organisation and department a line each, then the
// two people with their positions side by side.
const REQUISITE_FIELDS: ReadonlyArray<{ key: keyof Requisites; label: string }> = [
  { key: "organization", label: "Организация" },
  { key: "department", label: "Подразделение" },
  { key: "executor_name", label: "Исполнитель — ФИО" },
  { key: "executor_position", label: "Должность" },
  { key: "approver_name", label: "Утверждает — ФИО" },
  { key: "approver_position", label: "Должность" },
];

const DETAIL_FIELDS: ReadonlyArray<{ key: keyof SurveyDetails; label: string; placeholder?: string }> = [
  { key: "customer", label: "Заказчик работ" },
  { key: "basis", label: "Основание", placeholder: "договор, заявка, наряд-допуск" },
  { key: "carrier", label: "Носитель", placeholder: "DJI Matrice 350 RTK" },
  { key: "device_serial", label: "Заводской номер прибора" },
  { key: "conditions", label: "Условия", placeholder: "ветер 3 м/с, +18 °C, облачно" },
  { key: "team", label: "Ещё в группе", placeholder: "пилот — Петров П. П." },
];

export function ReportScreen({ mapApi }: { mapApi: MapApiRef }) {
  const survey = useApp((s) => s.survey);
  const objectId = useApp((s) => s.objectId);
  const prefs = useApp((s) => s.prefs);
  const snapshot = useApp((s) => s.mapSnapshot);
  const hasAnalysis = useApp((s) => s.analysis !== null);

  // Options and details live only while the view is shown: each visit starts from the defaults.
  const [options, setOptions] = useState<ReportOptions | null>(() => (prefs ? defaultOptions(prefs) : null));
  const [details, setDetails] = useState<SurveyDetails | null>(() => (survey ? { ...survey.details } : null));
  const [preview, setPreview] = useState<ActDocument | null>(null);
  const [exporting, setExporting] = useState<ExportFormat | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);

  useEffect(() => {
    if (prefs && options === null) setOptions(defaultOptions(prefs));
  }, [prefs, options]);
  useEffect(() => {
    if (survey && details === null) setDetails({ ...survey.details });
  }, [survey, details]);

  // The latest values for the handlers that run after an await.
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const detailsRef = useRef(details);
  detailsRef.current = details;

  // Answers arriving after the view is gone are dropped.
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  // Preview requests may overlap; each carries a number and only the newest one asked may change
  // the screen, so a slow earlier answer never replaces a preview of newer options.
  const previewSeq = useRef(0);
  useEffect(() => {
    if (!survey || !options) return;
    const timer = setTimeout(() => {
      const seq = ++previewSeq.current;
      invoke<ActDocument>("report_preview", {
        objectId: survey.object_id,
        surveyId: survey.id,
        options,
        withMap: snapshot !== null,
      }).then(
        (document) => {
          if (shown.current && seq === previewSeq.current) setPreview(document);
        },
        (failure: unknown) => {
          if (shown.current && seq === previewSeq.current) setError(errorText(failure));
        },
      );
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [survey, options, snapshot]);

  const saveDetails = useCallback(async (): Promise<void> => {
    const open = appStore.get().survey;
    const edited = detailsRef.current;
    if (!open || !edited) return;
    try {
      const saved = await invoke<Survey>("survey_update", {
        objectId: open.object_id,
        surveyId: open.id,
        edit: { date: open.date, title: open.title, settings: open.settings, details: edited },
      });
      // A survey closed or switched meanwhile keeps its own record.
      if (appStore.get().survey?.id === saved.id) setSurvey(saved);
    } catch (failure) {
      setError(errorText(failure));
    }
  }, []);

  // One export at a time, from the first click: the details save and the dialog come before
  // the busy mark, and a second click meanwhile must not start another.
  const exportRunning = useRef(false);
  const exportAct = async (format: ExportFormat) => {
    if (exportRunning.current) return;
    exportRunning.current = true;
    try {
      await saveDetails();
      const open = appStore.get().survey;
      const chosen = optionsRef.current;
      if (!open || !chosen) return;
      const name = proposedActName(chosen.number, open.date);
      let path: string | null;
      try {
        path = await dialogs.save({
          title: EXPORTS[format].title,
          defaultPath: `${name}.${format}`,
          filters: [EXPORTS[format].filter],
        });
      } catch (failure) {
        setError(errorText(failure));
        return;
      }
      if (path === null) return;
      if (shown.current) setExporting(format);
      setBusy(true);
      try {
        await invoke<null>("report_export", {
          objectId: open.object_id,
          surveyId: open.id,
          options: chosen,
          mapJpegB64: appStore.get().mapSnapshot ?? liveSnapshot(mapApi),
          format,
          path,
        });
        if (shown.current) setSavedPath(path);
      } catch (failure) {
        setError(errorText(failure));
      } finally {
        if (shown.current) setExporting(null);
        setBusy(false);
      }
    } finally {
      exportRunning.current = false;
    }
  };

  if (!survey || objectId === null || !options || !details) return null;

  const setOption = <K extends keyof ReportOptions>(key: K, value: ReportOptions[K]) =>
    setOptions((held) => (held ? { ...held, [key]: value } : held));
  const setRequisite = (key: keyof Requisites, value: string) =>
    setOptions((held) => (held ? { ...held, requisites: { ...held.requisites, [key]: value } } : held));
  const setDetail = (key: keyof SurveyDetails, value: string) =>
    setDetails((held) => (held ? { ...held, [key]: value } : held));
  const onDetailBlur = () => void saveDetails();

  const exportDisabled = exporting !== null || !hasAnalysis;
  const photoSrc = (fileName: string) => photoUrl(objectId, survey.id, fileName);

  return (
    <div className="flex items-start gap-5">
      <div className="w-[380px] shrink-0 space-y-4">
        <Card className="space-y-3 p-4">
          <h3 className="text-sm font-semibold text-ink">Акт</h3>
          <div className="grid grid-cols-2 gap-3">
            <Field label="Номер">
              <TextInput value={options.number} onChange={(e) => setOption("number", e.target.value)} />
            </Field>
            <Field label="Дата акта">
              <TextInput
                type="date"
                value={options.date ?? ""}
                onChange={(e) => setOption("date", e.target.value === "" ? null : e.target.value)}
              />
            </Field>
          </div>
          <Field label="Место составления">
            <TextInput
              value={options.place}
              placeholder="г. Москва"
              onChange={(e) => setOption("place", e.target.value)}
            />
          </Field>
          <div className="flex items-center gap-2 text-sm text-ink">
            <label className="flex min-w-0 flex-1 items-center gap-2">
              <input
                type="checkbox"
                checked={options.cards}
                onChange={(e) => setOption("cards", e.target.checked)}
              />
              карточки очагов со снимками, не больше
            </label>
            <MaxCardsInput onChange={(value) => setOption("max_cards", value)} initial={options.max_cards} />
          </div>
          {snapshot === null && (
            <div className="rounded-md border border-amber-300 bg-amber-50 px-3 py-2 text-xs text-amber-900">
              Схемы в акте не будет: откройте «Анализ», настройте вид карты и вернитесь сюда — снимок карты
              возьмётся оттуда.{" "}
              <button type="button" className="font-semibold underline" onClick={() => setView("analysis")}>
                К карте
              </button>
            </div>
          )}
        </Card>

        <Card className="space-y-3 p-4">
          <h3 className="text-sm font-semibold text-ink">Исполнитель</h3>
          {REQUISITE_FIELDS.slice(0, 2).map(({ key, label }) => (
            <Field key={key} label={label}>
              <TextInput value={options.requisites[key]} onChange={(e) => setRequisite(key, e.target.value)} />
            </Field>
          ))}
          <div className="grid grid-cols-2 gap-3">
            {REQUISITE_FIELDS.slice(2).map(({ key, label }) => (
              <Field key={key} label={label}>
                <TextInput value={options.requisites[key]} onChange={(e) => setRequisite(key, e.target.value)} />
              </Field>
            ))}
          </div>
          <p className="text-xs text-ink-muted">Подставлено из настроек. Правки здесь — только для этого акта.</p>
        </Card>

        <Card className="space-y-3 p-4">
          <h3 className="text-sm font-semibold text-ink">Сведения об обследовании</h3>
          {DETAIL_FIELDS.map((field) => (
            <Field key={field.key} label={field.label}>
              <TextInput
                value={details[field.key]}
                placeholder={field.placeholder}
                onChange={(e) => setDetail(field.key, e.target.value)}
                onBlur={onDetailBlur}
              />
            </Field>
          ))}
          <Field label="Заключение" hint="Пусто — в акте останутся строки для записи от руки.">
            <textarea
              className={`${INPUT_CLASS} min-h-[110px]`}
              value={details.conclusion}
              onChange={(e) => setDetail("conclusion", e.target.value)}
              onBlur={onDetailBlur}
            />
          </Field>
        </Card>
      </div>

      <div className="min-w-0 flex-1 space-y-3">
        <Card className="flex flex-wrap items-center gap-3 p-3">
          <Button kind="primary" disabled={exportDisabled} onClick={() => void exportAct("pdf")}>
            {exporting === "pdf" ? "Сохранение…" : "Сохранить PDF"}
          </Button>
          <Button disabled={exportDisabled} onClick={() => void exportAct("docx")}>
            {exporting === "docx" ? "Сохранение…" : "Сохранить DOCX (Word)"}
          </Button>
          {savedPath !== null && (
            <span className="min-w-0 flex-1 truncate text-xs text-ink-muted" title={savedPath}>
              {`Сохранено: ${savedPath}`}
            </span>
          )}
        </Card>
        <div className="overflow-x-auto rounded-lg bg-slate-200 p-6">
          {preview ? (
            <ReportPreview document={preview} mapSnapshot={snapshot} photoSrc={photoSrc} />
          ) : (
            <div className="text-sm text-ink-muted">Составление акта…</div>
          )}
        </div>
      </div>
    </div>
  );
}

// The live analysis map's picture, when a map is on screen; a canvas that cannot be read gives none.
function liveSnapshot(mapApi: MapApiRef): string | null {
  try {
    return mapApi.current?.snapshot() ?? null;
  } catch {
    return null;
  }
}

/**
 * The cards limit. It keeps the text as typed (an emptied box stays empty while the value is 1),
 * so the user can clear it and type another number.
 */
function MaxCardsInput({ initial, onChange }: { initial: number; onChange: (value: number) => void }) {
  const [text, setText] = useState(String(initial));
  return (
    <span className="w-16 shrink-0">
      <input
        type="text"
        inputMode="numeric"
        aria-label="не больше карточек"
        min={1}
        className={INPUT_CLASS}
        value={text}
        onChange={(event) => {
          const typed = parseNumberText(event.target.value, true);
          if (typed === undefined) return;
          setText(event.target.value);
          onChange(toMaxCards(typed));
        }}
      />
    </span>
  );
}
