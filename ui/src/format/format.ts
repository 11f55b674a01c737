// format.ts: every number, time, date and distance in the one Russian form all screens share.
// Pure functions; the number formatters are made once per decimals count and reused, since
// Intl.NumberFormat is costly to build and a flight has tens of thousands of readings.

const formatters = new Map<number, Intl.NumberFormat>();

function formatter(decimals: number): Intl.NumberFormat {
  let found = formatters.get(decimals);
  if (!found) {
    found = new Intl.NumberFormat("ru-RU", {
      minimumFractionDigits: decimals,
      maximumFractionDigits: decimals,
    });
    formatters.set(decimals, found);
  }
  return found;
}

/** An instant: milliseconds since 1970-01-01 UTC, or an RFC 3339 text. */
export type Instant = number | string;

function toMillis(instant: Instant): number {
  return typeof instant === "number" ? instant : Date.parse(instant);
}

/** The instant moved by the offset, to be read in UTC (getUTCHours and the like). */
export function shiftTime(instant: Instant, offsetMinutes: number): Date {
  return new Date(toMillis(instant) + offsetMinutes * 60000);
}

const two = (n: number) => String(n).padStart(2, "0");

/** "HH:MM:SS" of the instant at the display offset. */
export function formatClock(instant: Instant, offsetMinutes: number): string {
  const shifted = shiftTime(instant, offsetMinutes);
  return `${two(shifted.getUTCHours())}:${two(shifted.getUTCMinutes())}:${two(shifted.getUTCSeconds())}`;
}

/** "2024-03-07" → "07.03.2024". */
export function formatDate(date: string): string {
  return date.split("-").reverse().join(".");
}

/** "МСК" for 180 minutes, else "UTC+5:30", "UTC−2:30" (U+2212), "UTC+0". */
export function zoneLabel(offsetMinutes: number): string {
  if (offsetMinutes === 180) return "МСК";
  const sign = offsetMinutes >= 0 ? "+" : "\u2212";
  const whole = Math.abs(offsetMinutes);
  const hours = Math.trunc(whole / 60);
  const minutes = whole % 60;
  return `UTC${sign}${hours}${minutes ? `:${two(minutes)}` : ""}`;
}

/** The ru-RU form: digit groups, a decimal comma, exactly `decimals` decimals, rounded. */
export function formatNumber(value: number, decimals = 0): string {
  return formatter(decimals).format(value);
}

/** "1 235 ppm·m" (the group separator as ru-RU gives it), "—" for no value. */
export function formatPpm(value: number | null | undefined): string {
  if (value === null || value === undefined) return "\u2014";
  return `${formatter(0).format(value)} ppm·m`;
}

/** Degrees with six decimals and a decimal point. */
export function formatCoord(degrees: number): string {
  return degrees.toFixed(6);
}

/** "999 м", from 1000 m on "1,00 км". */
export function formatDistance(metres: number): string {
  if (metres >= 1000) return `${formatNumber(metres / 1000, 2)} км`;
  return `${formatNumber(metres)} м`;
}

/** The Russian form for n: plural(n, "полёт", "полёта", "полётов"). */
export function plural(n: number, one: string, few: string, many: string): string {
  const r = Math.abs(n) % 100;
  const d = r % 10;
  if (r >= 11 && r <= 19) return many;
  if (d >= 2 && d <= 4) return few;
  if (d === 1) return one;
  return many;
}
