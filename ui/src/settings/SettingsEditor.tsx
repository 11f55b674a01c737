// SettingsEditor.tsx: one survey's analysis settings (thresholds, which readings to trust, the
// hotspot search) as labelled number fields. It holds no state: it shows `value` and hands every
// change on as the whole record with that one key replaced, so keys it does not show survive.
import type { ReactNode } from "react";
import type { AnalysisSettings, HotspotSettings, Levels, QualitySettings } from "../records";
import { Field, NumberInput } from "../widgets";

export interface SettingsEditorProps {
  value: AnalysisSettings;
  onChange: (next: AnalysisSettings) => void;
}

type Group = "levels" | "quality" | "hotspots";

interface FieldSpec {
  group: Group;
  key: string;
  label: string;
  /** The spinner's minimum; typed values are not clamped to it. */
  min: number;
  step?: number;
  /** Empty means null (the test is off) instead of 0. */
  nullable?: boolean;
  hint?: string;
  /** What the typed number becomes before it is stored. */
  convert?: (value: number) => number;
}

const NO_CHECK = "Пусто — не проверять";

/** The one conversion of "Точек в очаге": a whole number, at least 1 (an emptied field gives 1). */
export const toMinPoints = (value: number) => Math.max(1, Math.round(value));

export const SETTINGS_FIELDS: ReadonlyArray<FieldSpec> = [
  { group: "levels", key: "elevated", label: "Повышенная — от", min: 1, hint: "Ниже — фон. С этого значения ищутся очаги." },
  { group: "levels", key: "high", label: "Высокая — от", min: 1 },
  { group: "quality", key: "min_signal", label: "Сила сигнала — не меньше", min: 0, nullable: true, hint: NO_CHECK },
  { group: "quality", key: "max_range", label: "Дальность — не больше, м", min: 0, nullable: true, hint: NO_CHECK },
  {
    group: "quality",
    key: "min_satellites",
    label: "Спутников — не меньше",
    min: 0,
    nullable: true,
    hint: NO_CHECK,
    convert: Math.round,
  },
  {
    group: "quality",
    key: "min_height",
    label: "Высота дрона — не меньше, м",
    min: 0,
    nullable: true,
    hint: "Ниже — дрон на земле. Пусто — не проверять",
  },
  { group: "hotspots", key: "join_distance_m", label: "Радиус очага, м", min: 1 },
  { group: "hotspots", key: "min_points", label: "Точек в очаге — не меньше", min: 1, convert: toMinPoints },
  {
    group: "hotspots",
    key: "spike_ratio",
    label: "Выброс — выше соседей в, раз",
    min: 0,
    step: 0.5,
    hint: "0 — не искать выбросы",
  },
  {
    group: "hotspots",
    key: "slant_offset_m",
    label: "Наклонный луч — дальше, м",
    min: 0,
    hint: "0 — считать все лучи отвесными",
  },
];

interface SectionSpec {
  group: Group;
  heading: string;
  columns: string;
  note: string;
}

const SECTIONS: ReadonlyArray<SectionSpec> = [
  {
    group: "levels",
    heading: "Пороги концентрации, ppm·m",
    columns: "grid-cols-2",
    note: "Нормативных порогов для лазерных детекторов нет — задайте те, что приняты у вас или у заказчика.",
  },
  {
    group: "quality",
    heading: "Каким значениям верить",
    columns: "grid-cols-3",
    note:
      "При слабом отражении лазерный прибор выдаёт большие ложные значения — именно их отсекает порог силы " +
      "сигнала. Записи дрона на земле — обычно проверка прибора по газовому мешку перед полётом, а не съёмка.",
  },
  {
    group: "hotspots",
    heading: "Поиск очагов",
    columns: "grid-cols-3",
    note:
      "Наклонный луч — когда лазер смотрел вбок и упёрся в землю дальше этого расстояния от дрона (считается по " +
      "дальности и высоте). Газ тогда не под дроном: такие значения не идут на тепловую карту, а место источника " +
      "ищется пересечением лучей с разных точек.",
  },
];

type GroupRecord = Levels | QualitySettings | HotspotSettings;

function read(value: AnalysisSettings, spec: FieldSpec): number | null {
  const group = value[spec.group] as GroupRecord | undefined;
  const held = (group as Record<string, unknown> | undefined)?.[spec.key];
  return typeof held === "number" ? held : null;
}

/** The settings with one key replaced; every other key, shown here or not, stays as it was. */
export function withField(value: AnalysisSettings, spec: FieldSpec, typed: number | null): AnalysisSettings {
  // An emptied required field is 0 before its conversion, so "Точек в очаге" still gives 1.
  const typedOrZero = typed === null ? (spec.nullable ? null : 0) : typed;
  const stored = typedOrZero === null ? null : spec.convert ? spec.convert(typedOrZero) : typedOrZero;
  return { ...value, [spec.group]: { ...value[spec.group], [spec.key]: stored } };
}

export function SettingsEditor({ value, onChange }: SettingsEditorProps) {
  return (
    <div className="space-y-5">
      {SECTIONS.map((section) => (
        <Section key={section.group} heading={section.heading} note={section.note} columns={section.columns}>
          {SETTINGS_FIELDS.filter((spec) => spec.group === section.group).map((spec) => (
            <Field key={spec.key} label={spec.label} hint={spec.hint}>
              <NumberInput
                value={read(value, spec)}
                allowEmpty={spec.nullable === true}
                min={spec.min}
                step={spec.step}
                onChange={(typed) => onChange(withField(value, spec, typed))}
              />
            </Field>
          ))}
        </Section>
      ))}
    </div>
  );
}

function Section({ heading, note, columns, children }: { heading: string; note: string; columns: string; children: ReactNode }) {
  return (
    <section>
      <h3 className="mb-2 text-sm font-semibold text-ink">{heading}</h3>
      <div className={`grid ${columns} gap-3`}>{children}</div>
      <p className="mt-2 text-xs text-ink-muted">{note}</p>
    </section>
  );
}
