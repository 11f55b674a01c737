// mapping.ts: what the column mapping offers and guesses first, and the conversions of its
// fields. Pure, so the dialog and its tests share one account of them.
import type { CsvMapping, CsvPreview } from "../../records";

export type MappingKey = "time" | "lat" | "lon" | "value" | "height" | "signal" | "range" | "satellites" | "scanning";

export interface MappingField {
  key: MappingKey;
  caption: string;
  required: boolean;
}

/** The columns a mapping assigns, in the order the dialog shows them. */
export const MAPPING_FIELDS: readonly MappingField[] = [
  { key: "time", caption: "Время", required: true },
  { key: "lat", caption: "Широта", required: true },
  { key: "lon", caption: "Долгота", required: true },
  { key: "value", caption: "Концентрация", required: true },
  { key: "height", caption: "Высота", required: false },
  { key: "signal", caption: "Сила сигнала", required: false },
  { key: "range", caption: "Дальность", required: false },
  { key: "satellites", caption: "Спутники", required: false },
  { key: "scanning", caption: "Сканирование", required: false },
];

/** The time patterns offered, each shown by its example; the first is the initial choice. */
export const TIME_FORMATS: ReadonlyArray<{ pattern: string; example: string }> = [
  { pattern: "%d.%m.%Y %H:%M:%S", example: "25.06.2026 11:03:16" },
  { pattern: "%Y-%m-%d %H:%M:%S", example: "2026-06-25 11:03:16" },
  { pattern: "%Y-%m-%dT%H:%M:%S", example: "2026-06-25T11:03:16" },
  { pattern: "%y-%m-%d %H:%M:%S", example: "26-06-25 11:03:16" },
  { pattern: "%d/%m/%Y %H:%M:%S", example: "25/06/2026 11:03:16" },
  { pattern: "%m/%d/%Y %H:%M:%S", example: "06/25/2026 11:03:16" },
];

const KEYWORDS: Record<MappingKey, readonly string[]> = {
  time: ["time", "время", "дата", "date"],
  lat: ["lat", "шир"],
  lon: ["lon", "lng", "долг"],
  value: ["ch4", "ppm", "conc", "метан", "конц", "data", "value"],
  height: ["height", "alt", "выс"],
  signal: ["light", "signal", "сигн", "intens"],
  range: ["dist", "range", "дальн"],
  satellites: ["sat", "gps", "спутн"],
  scanning: ["rot", "scan", "вращ"],
};

export interface GuessedColumns {
  time: number;
  lat: number;
  lon: number;
  value: number;
  height: number | null;
  signal: number | null;
  range: number | null;
  satellites: number | null;
  scanning: number | null;
}

function firstMatch(cells: readonly string[], key: MappingKey): number | null {
  const words = KEYWORDS[key];
  const at = cells.findIndex((cell) => {
    const lower = cell.toLowerCase();
    return words.some((word) => lower.includes(word));
  });
  return at < 0 ? null : at;
}

/**
 * A first guess of the columns from one row's cells: for each key on its own, the first column
 * whose text holds one of its keywords; the required keys fall back to 0–3.
 */
export function guessColumns(cells: readonly string[]): GuessedColumns {
  return {
    time: firstMatch(cells, "time") ?? 0,
    lat: firstMatch(cells, "lat") ?? 1,
    lon: firstMatch(cells, "lon") ?? 2,
    value: firstMatch(cells, "value") ?? 3,
    height: firstMatch(cells, "height"),
    signal: firstMatch(cells, "signal"),
    range: firstMatch(cells, "range"),
    satellites: firstMatch(cells, "satellites"),
    scanning: firstMatch(cells, "scanning"),
  };
}

/** The mapping the dialog starts from once the preview arrived. */
export function initialMapping(preview: CsvPreview): CsvMapping {
  return {
    delimiter: preview.delimiter,
    skip_rows: 1,
    time_format: TIME_FORMATS[0]!.pattern,
    unit: "PpmM",
    ...guessColumns(preview.rows[0] ?? []),
  };
}

/** The preview's column count: its longest row, 0 without rows. */
export function columnCount(rows: readonly string[][]): number {
  let most = 0;
  for (const row of rows) if (row.length > most) most = row.length;
  return most;
}

/** "Строк заголовка": the nearest whole number, at least 0; an emptied field is 0. */
export function skipRowsFrom(value: number | null): number {
  if (value === null) return 0;
  return Math.max(0, Math.round(value));
}

/** The clock offset field in hours becomes whole minutes; an emptied field is 0. */
export function offsetMinutesFromHours(hours: number | null): number {
  if (hours === null) return 0;
  // + 0 turns the -0 of a rounded small negative into 0.
  return Math.round(hours * 60) + 0;
}

/** The file name of a path: the text after the last slash or backslash. */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}
