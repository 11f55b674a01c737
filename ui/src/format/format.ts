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

// Whole non-negative numbers are most of what the page formats (every reading's ppm·m), and
// Intl's format costs about 2 µs a call. They take a short path that writes the same text with
// the group separator and grouping rule the web view's own ru-RU formatter shows, learnt once.
interface Grouping {
  separator: string;
  /** The fewest digits that get grouped: 4 when 1234 is grouped, else 5. */
  fromDigits: number;
}

let grouping: Grouping | null = null;

function learnGrouping(): Grouping {
  const parts = formatter(0).formatToParts(1234);
  const group = parts.find((part) => part.type === "group");
  if (group) return { separator: group.value, fromDigits: 4 };
  const wider = formatter(0).formatToParts(12345).find((part) => part.type === "group");
  return { separator: wider?.value ?? "\u00a0", fromDigits: 5 };
}

// Beyond this a double holds no units digit exactly any more, and String() may use exponents.
const FAST_LIMIT = 1e15;

function formatWhole(value: number): string {
  if (!(value >= 0 && value < FAST_LIMIT) || Object.is(value, -0)) return formatter(0).format(value);
  // Round half away from zero, as Intl does; value - floor(value) is exact for doubles.
  let whole = Math.floor(value);
  if (value - whole >= 0.5) whole += 1;
  const digits = String(whole);
  grouping ??= learnGrouping();
  if (digits.length < grouping.fromDigits) return digits;
  let out = "";
  const head = digits.length % 3 || 3;
  out = digits.slice(0, head);
  for (let at = head; at < digits.length; at += 3) out += grouping.separator + digits.slice(at, at + 3);
  return out;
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
  return decimals === 0 ? formatWhole(value) : formatter(decimals).format(value);
}

/** "1 235 ppm·m" (the group separator as ru-RU gives it), "—" for no value. */
export function formatPpm(value: number | null | undefined): string {
  if (value === null || value === undefined) return "\u2014";
  return `${formatWhole(value)} ppm·m`;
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
