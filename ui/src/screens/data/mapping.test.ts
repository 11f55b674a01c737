import { describe, expect, it } from "vitest";
import {
  baseName,
  columnCount,
  guessColumns,
  initialMapping,
  MAPPING_FIELDS,
  offsetMinutesFromHours,
  skipRowsFrom,
  TIME_FORMATS,
  type GuessedColumns,
} from "./mapping";

const NO_OPTIONAL = { height: null, signal: null, range: null, satellites: null, scanning: null };
const FALLBACK: GuessedColumns = { time: 0, lat: 1, lon: 2, value: 3, ...NO_OPTIONAL };

describe("guessColumns", () => {
  it.each<[string, string[], GuessedColumns]>([
    // "Дата" is the first column holding a time keyword, so time lands there, not on "Время".
    ["a Russian header", ["Дата", "Время", "Широта", "Долгота", "CH4"], { time: 0, lat: 2, lon: 3, value: 4, ...NO_OPTIONAL }],
    ["no keyword at all", ["a", "b", "c", "d", "e"], FALLBACK],
    ["an empty row", [], FALLBACK],
    ["Altitude as the height", ["Time", "Lat", "Lon", "PPM", "Altitude"], { time: 0, lat: 1, lon: 2, value: 3, ...NO_OPTIONAL, height: 4 }],
    ["sat as the satellites", ["x", "y", "sat"], { ...FALLBACK, satellites: 2 }],
    ["gps as the satellites", ["gps", "y"], { ...FALLBACK, satellites: 0 }],
    ["capitals of both alphabets", ["ВРЕМЯ", "ШИР", "ДОЛГ", "МЕТАН", "ВЫС", "СИГН", "ДАЛЬН", "СПУТН", "ВРАЩ"],
      { time: 0, lat: 1, lon: 2, value: 3, height: 4, signal: 5, range: 6, satellites: 7, scanning: 8 }],
    // Keys are searched on their own, so two of them may land on one column.
    ["one column for two keys", ["timestamp data"], { ...FALLBACK, time: 0, value: 0 }],
    ["the first matching column wins", ["n", "lng", "lon"], { ...FALLBACK, lon: 1 }],
    ["English sensor names", ["light", "dist", "rotation", "scan"], { ...FALLBACK, signal: 0, range: 1, scanning: 2 }],
  ])("%s", (_name, cells, expected) => {
    expect(guessColumns(cells)).toEqual(expected);
  });
});

describe("initialMapping", () => {
  it("takes the preview's delimiter, one header row, the first time format and ppm·m", () => {
    expect(initialMapping({ delimiter: ";", rows: [["Дата", "Широта", "Долгота", "CH4"], ["1", "2", "3", "4"]] })).toEqual({
      delimiter: ";",
      skip_rows: 1,
      time_format: "%d.%m.%Y %H:%M:%S",
      unit: "PpmM",
      time: 0,
      lat: 1,
      lon: 2,
      value: 3,
      ...NO_OPTIONAL,
    });
  });

  it("keeps the fallback columns for a preview of no rows", () => {
    expect(initialMapping({ delimiter: ",", rows: [] })).toMatchObject(FALLBACK);
  });
});

describe("fields", () => {
  it("lists the nine keys in order, the first four required", () => {
    expect(MAPPING_FIELDS.map((f) => `${f.key}:${f.required ? 1 : 0}`)).toEqual([
      "time:1", "lat:1", "lon:1", "value:1", "height:0", "signal:0", "range:0", "satellites:0", "scanning:0",
    ]);
    expect(TIME_FORMATS.map((f) => f.pattern)[0]).toBe("%d.%m.%Y %H:%M:%S");
    expect(TIME_FORMATS).toHaveLength(6);
  });

  it.each<[number | null, number]>([
    [5.5, 330],
    [-2, -120],
    [null, 0],
    [0, 0],
    [3, 180],
    [-0.001, 0],
    [0.25, 15],
  ])("a clock offset of %s hours is %s minutes", (hours, minutes) => {
    expect(Object.is(offsetMinutesFromHours(hours), minutes)).toBe(true);
  });

  it.each<[number | null, number]>([
    [null, 0],
    [0, 0],
    [2.6, 3],
    [2.4, 2],
    [-3, 0],
  ])("header rows %s become %s", (value, rows) => {
    expect(skipRowsFrom(value)).toBe(rows);
  });

  it.each([
    ["/media/card/data/LOG.CSV", "LOG.CSV"],
    ["C:\\card\\data\\log.txt", "log.txt"],
    ["log.txt", "log.txt"],
    ["/media/card/", ""],
  ])("the file name of %s is %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });

  it("counts the columns of the longest row", () => {
    expect(columnCount([])).toBe(0);
    expect(columnCount([["a"], ["a", "b", "c"], ["a", "b"]])).toBe(3);
  });
});
