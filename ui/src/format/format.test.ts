import { describe, expect, it } from "vitest";
import {
  formatClock,
  formatCoord,
  formatDate,
  formatDistance,
  formatNumber,
  formatPpm,
  plural,
  shiftTime,
  zoneLabel,
} from "./format";
import { LEVEL_COLOURS, levelColour, levelOf } from "./levels";

// The ru-RU digit group separator is a no-break space, whatever the machine's time zone.
const NBSP = "\u00a0";

describe("zoneLabel", () => {
  it.each([
    [180, "МСК"],
    [0, "UTC+0"],
    [-150, "UTC\u22122:30"],
    [330, "UTC+5:30"],
    [120, "UTC+2"],
    [-60, "UTC\u22121"],
    [-1439, "UTC\u221223:59"],
  ])("%i minutes is %s", (minutes, label) => {
    expect(zoneLabel(minutes)).toBe(label);
  });
});

describe("formatClock", () => {
  const at = Date.UTC(1970, 0, 1, 21, 30, 5);
  it.each([
    [at, 180, "00:30:05"],
    ["1970-01-01T21:30:05Z", 180, "00:30:05"],
    ["1970-01-02T00:30:05+03:00", 180, "00:30:05"],
    [at, 0, "21:30:05"],
    [at, -150, "19:00:05"],
    [Date.UTC(2024, 2, 7, 0, 0, 0, 999), 0, "00:00:00"],
  ])("%s at %i is %s", (instant, offset, clock) => {
    expect(formatClock(instant, offset)).toBe(clock);
  });

  it("reads milliseconds and RFC 3339 text alike", () => {
    expect(shiftTime("2024-03-07T10:00:00Z", 60).getTime()).toBe(shiftTime(Date.UTC(2024, 2, 7, 10), 60).getTime());
  });
});

describe("formatDate", () => {
  it.each([
    ["2024-03-07", "07.03.2024"],
    ["1999-12-31", "31.12.1999"],
  ])("%s is %s", (date, shown) => {
    expect(formatDate(date)).toBe(shown);
  });
});

describe("formatNumber and formatPpm", () => {
  it.each([
    [1234.6, 0, `1${NBSP}235`],
    [0.5, 1, "0,5"],
    [2.345, 2, "2,35"],
    [-1234567.891, 2, `\u22121${NBSP}234${NBSP}567,89`],
    [7, 3, "7,000"],
  ])("%d with %i decimals is %s", (value, decimals, shown) => {
    // ru-RU writes the minus as a hyphen-minus in some ICU versions and U+2212 in others.
    expect(formatNumber(value, decimals).replace("-", "\u2212")).toBe(shown);
  });

  it.each([
    [null, "\u2014"],
    [undefined, "\u2014"],
    [1234.6, `1${NBSP}235 ppm·m`],
    [0, "0 ppm·m"],
  ])("formatPpm(%s) is %s", (value, shown) => {
    expect(formatPpm(value)).toBe(shown);
  });

  it("formats an absent key as the dash", () => {
    const hotspot: { peak?: number } = {};
    expect(formatPpm(hotspot.peak)).toBe("\u2014");
  });
});

describe("formatCoord", () => {
  it.each([
    [55.7512345678, "55.751235"],
    [-0.5, "-0.500000"],
  ])("%d is %s", (degrees, shown) => {
    expect(formatCoord(degrees)).toBe(shown);
  });
});

describe("formatDistance", () => {
  it.each([
    [0, "0 м"],
    [999, "999 м"],
    [999.4, "999 м"],
    [1000, "1,00 км"],
    [12340, "12,34 км"],
  ])("%d m is %s", (metres, shown) => {
    expect(formatDistance(metres)).toBe(shown);
  });
});

describe("plural", () => {
  const forms = ["полёт", "полёта", "полётов"] as const;
  it.each([
    ...[1, 21, 101, -1, -21].map((n) => [n, "полёт"] as const),
    ...[2, 3, 4, 22, 104, -2].map((n) => [n, "полёта"] as const),
    ...[0, 5, 11, 12, 14, 111, 115, -11].map((n) => [n, "полётов"] as const),
  ])("%i takes %s", (n, form) => {
    expect(plural(n, ...forms)).toBe(form);
  });
});

describe("levels", () => {
  const levels = { elevated: 100, high: 1000 };
  it.each([
    [99.9, "background", LEVEL_COLOURS.background],
    [100, "elevated", LEVEL_COLOURS.elevated],
    [999.9, "elevated", LEVEL_COLOURS.elevated],
    [1000, "high", LEVEL_COLOURS.high],
    [4999, "high", LEVEL_COLOURS.high],
    [5000, "high", LEVEL_COLOURS.extreme],
  ] as const)("%d ppm·m is %s", (value, level, colour) => {
    expect(levelOf(value, levels)).toBe(level);
    expect(levelColour(value, levels)).toBe(colour);
  });
});

describe("the whole-number short path", () => {
  it("writes exactly what the ru-RU formatter writes", () => {
    const intl = new Intl.NumberFormat("ru-RU", { minimumFractionDigits: 0, maximumFractionDigits: 0 });
    const values = [
      0, -0, 0.49999999999999994, 0.5, 1.5, 2.5, 999, 999.5, 1000, 9999.4999, 12345, 123456, 1234567.5, 2 ** 53 - 1,
      999999999999999, 1e15, 1e21, -0.3, -2.5, -1234.5, NaN, Infinity, -Infinity, Number.MIN_VALUE,
    ];
    for (let i = 0; i < 20000; ++i) values.push(Math.random() * 10 ** (i % 16), (i % 1000) + 0.5);
    for (const value of values) expect(formatNumber(value), String(value)).toBe(intl.format(value));
  });
});
