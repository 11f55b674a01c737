// ColumnMappingDialog.tsx: teaches the program a delimited log once. The user points at the
// columns of the file's first lines, checks the mapping against the whole file, and saves it as a
// new device profile. Saving needs a check of exactly the settings shown: any change of the
// mapping or of the clock offset drops the check result, and a check answered for settings
// changed meanwhile is not taken.
import { useEffect, useMemo, useRef, useState } from "react";
import { errorText, invoke } from "../../platform";
import type { CsvMapping, CsvPreview, CsvTryAnswer, DeviceProfile, Unit } from "../../records";
import { savePrefs } from "../../state/actions";
import { appStore } from "../../state/store";
import { Button, Field, INPUT_CLASS, Modal, NumberInput, TextInput } from "../../widgets";
import {
  baseName,
  columnCount,
  initialMapping,
  MAPPING_FIELDS,
  offsetMinutesFromHours,
  skipRowsFrom,
  TIME_FORMATS,
} from "./mapping";

export interface ColumnMappingDialogProps {
  path: string;
  onClose: () => void;
  /** The saved profile's id. */
  onReady: (profileId: string) => void;
}

interface CheckResult {
  count: number;
  warnings: string[];
}

const TITLE = "Сопоставление столбцов";
const SHOWN_ROWS = 8;
const NONE = "none";

export function ColumnMappingDialog({ path, onClose, onReady }: ColumnMappingDialogProps) {
  const [preview, setPreview] = useState<CsvPreview | null>(null);
  const [previewError, setPreviewError] = useState<string | null>(null);
  const [mapping, setMapping] = useState<CsvMapping | null>(null);
  const [deviceName, setDeviceName] = useState("");
  const [offset, setOffset] = useState(180);
  const [result, setResult] = useState<CheckResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [saving, setSaving] = useState(false);
  // Counts the changes of the mapping and the offset: a check answer for an older count is stale.
  const settingsGeneration = useRef(0);
  // The check's outcome lies under the form, below the fold of a small window: bring it in view.
  const outcome = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (result !== null || error !== null) outcome.current?.scrollIntoView?.({ block: "nearest" });
  }, [result, error]);

  useEffect(() => {
    let current = true;
    // A check still running belongs to the file left.
    settingsGeneration.current += 1;
    setPreview(null);
    setPreviewError(null);
    setMapping(null);
    setResult(null);
    setError(null);
    invoke<CsvPreview>("csv_preview", { path }).then(
      (answer) => {
        if (!current) return;
        setPreview(answer);
        setMapping(initialMapping(answer));
      },
      (failure: unknown) => {
        if (current) setPreviewError(errorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [path]);

  const columns = preview ? columnCount(preview.rows) : 0;
  const firstRow = preview?.rows[0];

  // One option list for all nine selections: a file of hundreds of columns builds it once.
  const columnOptions = useMemo(
    () =>
      Array.from({ length: columns }, (_, c) => (
        <option key={c} value={c}>
          {`столбец ${c + 1}: ${firstRow?.[c] ?? ""}`}
        </option>
      )),
    [columns, firstRow],
  );

  if (!preview || !mapping) {
    return (
      <Modal title={TITLE} onClose={onClose}>
        {previewError !== null ? (
          <p className="text-sm whitespace-pre-wrap text-red-700 [overflow-wrap:anywhere]">{previewError}</p>
        ) : (
          <p className="text-sm text-ink-muted">Чтение файла…</p>
        )}
      </Modal>
    );
  }

  const changeSettings = () => {
    settingsGeneration.current += 1;
    setResult(null);
  };
  const update = (patch: Partial<CsvMapping>) => {
    setMapping({ ...mapping, ...patch });
    changeSettings();
  };
  const changeOffset = (minutes: number) => {
    setOffset(minutes);
    changeSettings();
  };

  const check = async () => {
    setError(null);
    setChecking(true);
    const asked = settingsGeneration.current;
    try {
      const [count, , warnings] = await invoke<CsvTryAnswer>("csv_try_mapping", {
        path,
        mapping,
        utcOffsetMinutes: offset,
      });
      if (asked === settingsGeneration.current) setResult({ count, warnings });
    } catch (failure) {
      if (asked === settingsGeneration.current) {
        setResult(null);
        setError(errorText(failure));
      }
    } finally {
      setChecking(false);
    }
  };

  const save = async () => {
    const prefs = appStore.get().prefs;
    if (!prefs) return;
    const profile: DeviceProfile = {
      id: `csv-${Date.now()}`,
      name: deviceName.trim(),
      format: { kind: "csv", ...mapping },
      utc_offset_minutes: offset,
    };
    setSaving(true);
    const saved = await savePrefs({ ...prefs, profiles: [...prefs.profiles, profile] });
    setSaving(false);
    if (saved) onReady(profile.id);
  };

  // The caption of the first key, in the fields' order, that points at each column.
  const captionOf = new Map<number, string>();
  for (const field of MAPPING_FIELDS) {
    const column = mapping[field.key];
    if (column !== null && !captionOf.has(column)) captionOf.set(column, field.caption);
  }

  const canSave = result !== null && result.count > 0 && deviceName.trim() !== "" && !saving;

  return (
    <Modal
      title={TITLE}
      wide
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button onClick={() => void check()} disabled={checking}>
            Проверить
          </Button>
          <Button kind="primary" disabled={!canSave} onClick={() => void save()}>
            Сохранить прибор и загрузить
          </Button>
        </>
      }
    >
      <p className="text-sm text-ink [overflow-wrap:anywhere]">
        Файл <span className="font-mono">{baseName(path)}</span>. Укажите, в каком столбце что лежит, нажмите
        «Проверить» — программа прочитает файл по этим правилам.
      </p>

      <div className="mt-3 max-w-full overflow-x-auto rounded-md border border-ink-line/60">
        <table className="text-xs" data-testid="csv-preview">
          <thead>
            <tr className="bg-ink-bg text-left text-ink-muted">
              {Array.from({ length: columns }, (_, c) => {
                const caption = captionOf.get(c);
                return (
                  <th key={c} className="px-2 py-1 font-medium whitespace-nowrap">
                    {caption === undefined ? `${c + 1}` : `${c + 1} · ${caption}`}
                  </th>
                );
              })}
            </tr>
          </thead>
          <tbody className="font-mono">
            {preview.rows.slice(0, SHOWN_ROWS).map((row, r) => {
              const skipped = r < mapping.skip_rows;
              return (
                <tr
                  key={r}
                  data-skipped={skipped || undefined}
                  className={`border-t border-ink-line/30 ${skipped ? "text-ink-muted line-through" : "text-ink"}`}
                >
                  {Array.from({ length: columns }, (_, c) => (
                    <td key={c} className="max-w-[14rem] truncate px-2 py-1 whitespace-nowrap" title={row[c] ?? ""}>
                      {row[c] ?? ""}
                    </td>
                  ))}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>

      <div className="mt-4 grid grid-cols-3 gap-3">
        {MAPPING_FIELDS.map((field) => (
          <Field key={field.key} label={field.required ? field.caption : `${field.caption} (если есть)`}>
            {/* The web view lets a long cell text of the chosen option overflow the select and
                widen the dialog; this box clips it, its padding keeping room for the focus ring. */}
            <div className="-m-[3px] overflow-hidden p-[3px]">
              <select
                className={`${INPUT_CLASS} truncate`}
                value={mapping[field.key] ?? NONE}
                onChange={(event) => {
                  const picked = event.target.value;
                  // A required key never offers "нет", so only the optional ones can become null.
                  update({ [field.key]: picked === NONE ? null : Number(picked) } as Partial<CsvMapping>);
                }}
              >
                {!field.required && <option value={NONE}>нет</option>}
                {columnOptions}
              </select>
            </div>
          </Field>
        ))}
        <Field label="Формат времени">
          <select
            className={INPUT_CLASS}
            value={mapping.time_format}
            onChange={(event) => update({ time_format: event.target.value })}
          >
            {TIME_FORMATS.map((format) => (
              <option key={format.pattern} value={format.pattern}>
                {format.example}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Единица концентрации">
          <select
            className={INPUT_CLASS}
            value={mapping.unit}
            onChange={(event) => update({ unit: event.target.value as Unit })}
          >
            <option value="PpmM">ppm·m</option>
            <option value="LelM">%НКПР·м</option>
          </select>
        </Field>
        <Field label="Строк заголовка">
          <NumberInput min={0} value={mapping.skip_rows} onChange={(value) => update({ skip_rows: skipRowsFrom(value) })} />
        </Field>
        <Field label="Часы прибора идут по" hint="Смещение от всемирного, часы">
          <NumberInput step={0.5} value={offset / 60} onChange={(hours) => changeOffset(offsetMinutesFromHours(hours))} />
        </Field>
        <Field label="Название прибора" hint="Попадёт в акт" className="col-span-2">
          <TextInput
            value={deviceName}
            placeholder="Например: ДЛС-01 зав. № 1234"
            onChange={(event) => setDeviceName(event.target.value)}
          />
        </Field>
      </div>

      <div ref={outcome}>
        {result !== null && (
          <div
            data-testid="check-result"
            className={`mt-4 rounded-md px-3 py-2 text-sm ${result.count > 0 ? "bg-green-50 text-green-800" : "bg-red-50 text-red-700"}`}
          >
            <div className="font-medium">{`Прочитано измерений: ${result.count}.`}</div>
            {result.warnings.map((warning, i) => (
              <div key={i} className="text-xs whitespace-pre-wrap [overflow-wrap:anywhere]">
                {warning}
              </div>
            ))}
          </div>
        )}
        {error !== null && (
          <p className="mt-3 text-sm whitespace-pre-wrap text-red-700 [overflow-wrap:anywhere]" role="alert">
            {error}
          </p>
        )}
      </div>
    </Modal>
  );
}
