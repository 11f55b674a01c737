// chartMath.ts: the concentration chart's scale, window and drawing, apart from React so that the
// drawing can be timed and tested on its own.
import { formatClock, formatPpm, LEVEL_COLOURS } from "../format";
import type { Levels, Point } from "../records";

export const CHART_HEIGHT = 190;
export const CHART_MARGINS = { left: 52, right: 12, top: 10, bottom: 22 } as const;
export const MIN_WINDOW_MS = 20000;
export const PLOT_HEIGHT = CHART_HEIGHT - CHART_MARGINS.top - CHART_MARGINS.bottom;

export type TimeWindow = readonly [number, number];

export function plotWidth(width: number): number {
  return Math.max(100, width - CHART_MARGINS.left - CHART_MARGINS.right);
}

/** [first t, last t]; [0, 1] for a flight without readings. */
export function flightSpan(points: readonly Point[]): TimeWindow {
  if (points.length === 0) return [0, 1];
  return [points[0]!.t, points[points.length - 1]!.t];
}

/** The window wished for, at least 20 s and inside the span; null when it would hold the whole flight. */
export function clampWindow(a: number, b: number, span: TimeWindow): TimeWindow | null {
  let len = Math.max(MIN_WINDOW_MS, b - a);
  if (len >= span[1] - span[0]) return null;
  let start = a;
  if (start < span[0]) start = span[0];
  if (start + len > span[1]) start = span[1] - len;
  len = Math.min(len, span[1] - start);
  return [start, start + len];
}

/** Zooms by `factor` about `anchor` (the window's middle by default), keeping the anchor in place. */
export function zoomWindow(window: TimeWindow, span: TimeWindow, factor: number, anchor?: number): TimeWindow | null {
  const [t0, t1] = window;
  const at = anchor ?? (t0 + t1) / 2;
  const frac = (at - t0) / Math.max(1, t1 - t0);
  const newLen = (t1 - t0) * factor;
  const start = at - newLen * frac;
  return clampWindow(start, start + newLen, span);
}

/** log10(1 + the scale top): the largest of 2 × high and every reliable value. */
export function scaleG(points: readonly Point[], levels: Levels): number {
  let top = 2 * levels.high;
  for (const p of points) if (p.q === "ok" && p.v > top) top = p.v;
  return Math.log10(1 + top);
}

/** A scale without height (or below zero) draws the grid only. */
export const drawable = (G: number): boolean => Number.isFinite(G) && G > 0;

export const TICK_VALUES = [0, 10, 100, 1000, 10000, 100000] as const;

export function ticks(G: number): number[] {
  return TICK_VALUES.filter((tick) => Math.log10(1 + tick) <= G + 0.01);
}

export function tickLabel(tick: number): string {
  return tick < 1000 ? String(tick) : `${tick / 1000}к`;
}

export function yOf(v: number, G: number): number {
  if (!drawable(G)) return CHART_MARGINS.top + PLOT_HEIGHT;
  return CHART_MARGINS.top + PLOT_HEIGHT - (Math.log10(1 + Math.max(0, v)) / G) * PLOT_HEIGHT;
}

export function xOf(t: number, window: TimeWindow, W: number): number {
  return CHART_MARGINS.left + ((t - window[0]) / Math.max(1, window[1] - window[0])) * W;
}

/** The reading nearest in time to `target`; a tie goes to the earlier one. */
export function nearestIndex(points: readonly Point[], target: number): number | null {
  if (points.length === 0) return null;
  let lo = 0;
  let hi = points.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (points[mid]!.t < target) lo = mid;
    else hi = mid;
  }
  return Math.abs(points[lo]!.t - target) <= Math.abs(points[hi]!.t - target) ? lo : hi;
}

/** The first index whose t is at least `t`. */
function lowerBound(points: readonly Point[], t: number): number {
  let lo = 0;
  let hi = points.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (points[mid]!.t < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** [first, end) of the readings whose t lies in the window. */
export function indexRange(points: readonly Point[], window: TimeWindow): [number, number] {
  return [lowerBound(points, window[0]), lowerBound(points, window[1] + 1e-9)];
}

export interface DotClass {
  key: string;
  fill: string;
  opacity: number;
  /** One SVG path of every dot of the class. */
  d: string;
}

const dotPath = (r: number) => `m-${r} 0a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 -${2 * r} 0`;
const WEAK_DOT = dotPath(1.3);
const STRONG_DOT = dotPath(1.9);

const COLOUR_ORDER = [
  LEVEL_COLOURS.background,
  LEVEL_COLOURS.elevated,
  LEVEL_COLOURS.high,
  LEVEL_COLOURS.extreme,
] as const;

/**
 * The dots of the window as one path per style class, weaker classes first (not in time order: a
 * stronger dot still lies over a weaker one, which is all the time order gave). A dot at a pixel
 * its class already has is skipped.
 */
export function buildDots(
  points: readonly Point[],
  levels: Levels,
  window: TimeWindow,
  W: number,
  G: number,
): DotClass[] {
  if (!drawable(G) || points.length === 0) return [];
  const [first, end] = indexRange(points, window);
  // Class 0 is the unreliable readings; 1 + strong × 4 + colour index the reliable ones.
  const parts: string[] = Array.from({ length: 9 }, () => "");
  // One bit per class for every pixel of the drawing (and a margin above it), to skip repeats.
  const columns = CHART_MARGINS.left + W + CHART_MARGINS.right + 8;
  const seen = new Uint16Array(columns * (CHART_HEIGHT + 8));
  const span = Math.max(1, window[1] - window[0]);
  const scaleX = W / span;
  const left = CHART_MARGINS.left;
  const bottom = CHART_MARGINS.top + PLOT_HEIGHT;
  const scaleY = PLOT_HEIGHT / G;
  const { elevated, high } = levels;
  const extreme = 5 * high;
  for (let k = first; k < end; ++k) {
    const p = points[k]!;
    const v = p.v;
    const x = Math.round(left + (p.t - window[0]) * scaleX);
    const y = Math.round(bottom - Math.log10(1 + (v > 0 ? v : 0)) * scaleY);
    // Above the drawing's top edge (an unreliable value over the scale top): cut off.
    if (y < -2 || x < 0 || x >= columns) continue;
    let cls: number;
    if (p.q !== "ok") cls = 0;
    else {
      // levelColour's order: extreme, high, elevated, background.
      const colour = v >= extreme ? 3 : v >= high ? 2 : v >= elevated ? 1 : 0;
      cls = 1 + (v >= elevated ? 4 : 0) + colour;
    }
    const cell = x * (CHART_HEIGHT + 8) + y + 2;
    const bit = 1 << cls;
    if (seen[cell]! & bit) continue;
    seen[cell] = seen[cell]! | bit;
    // A dot: a move to its centre, a relative move to its left edge and two half circles.
    parts[cls] += `M${x} ${y}${cls >= 5 ? STRONG_DOT : WEAK_DOT}`;
  }
  const out: DotClass[] = [];
  parts.forEach((d, cls) => {
    if (d.length === 0) return;
    const strong = cls >= 5;
    if (cls === 0) {
      out.push({ key: "invalid", fill: LEVEL_COLOURS.invalid, opacity: 1, d });
      return;
    }
    const fill = COLOUR_ORDER[(cls - 1) % 4]!;
    out.push({ key: `${strong ? "strong" : "weak"}-${fill}`, fill, opacity: strong ? 1 : 0.55, d });
  });
  return out;
}

/** "{time} · {value}", then the signal and the range when the reading has them. */
export function readoutText(p: Point, tz: number): string {
  let text = `${formatClock(p.t, tz)} · ${p.q === "ok" ? formatPpm(p.v) : `недостоверно (${formatPpm(p.v)})`}`;
  if (p.s !== null) text += ` · сигнал ${Math.round(p.s)}`;
  if (p.r !== null) text += ` · ${String(p.r)} м`;
  return text;
}

/** The readout box's left edge: beside the reading, inside the plot, 190 px clear of the right edge. */
export function readoutLeft(x: number, width: number): number {
  return Math.min(Math.max(x + 8, CHART_MARGINS.left), width - 190);
}
