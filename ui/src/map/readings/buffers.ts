// buffers.ts: every reading of an analysis as typed arrays, built once per analysis, in the order
// the map draws them: the readings that are not "ok" in analysis order, then the "ok" ones by
// value ascending (a stable sort, so the strongest is drawn last and equal values keep reading
// order). Positions are Web Mercator offsets from an origin inside the survey, in Float32: small
// numbers keep centimetre precision at the deepest zoom, where whole Mercator coordinates would
// not.
import type { Levels, SurveyAnalysis } from "../../records";

/** Floats per reading in `data`: dx, dy, v, code (flight × 2 + slant). */
export const STRIDE = 4;

/** Mercator's latitude limit: beyond it the projection has no finite y. */
const MAX_LAT = 85.051129;

export function mercatorX(lon: number): number {
  return (180 + lon) / 360;
}

export function mercatorY(lat: number): number {
  const clamped = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));
  return (180 - (180 / Math.PI) * Math.log(Math.tan(Math.PI / 4 + (clamped * Math.PI) / 360))) / 360;
}

export interface ReadingBuffers {
  /** Mercator coordinates of the origin that the offsets start from. */
  originX: number;
  originY: number;
  /** STRIDE floats per reading, in drawing order. */
  data: Float32Array;
  /** Readings that are not "ok" come first: data indices [0, invalidCount). */
  invalidCount: number;
  /** All readings drawn. */
  count: number;
  /** The reading at each data index as a running number over the flights (flightStarts). */
  ids: Uint32Array;
  /** The running number of each flight's first reading; one more entry holds the total. */
  flightStarts: Uint32Array;
  /** Each flight's track: the offsets of its readings in reading order (two floats each). */
  track: Float32Array;
}

/** Readings without a finite position are left out of the map: nothing can be drawn there. */
const placed = (lon: number, lat: number) => Number.isFinite(lon) && Number.isFinite(lat);

export function buildReadingBuffers(analysis: SurveyAnalysis): ReadingBuffers {
  const flights = analysis.flights;
  const flightStarts = new Uint32Array(flights.length + 1);
  let total = 0;
  let invalidCount = 0;
  let first: { lon: number; lat: number } | null = null;
  for (let f = 0; f < flights.length; ++f) {
    flightStarts[f] = total;
    for (const p of flights[f]!.points) {
      if (!placed(p.lon, p.lat)) continue;
      if (!first) first = p;
      if (p.q !== "ok") invalidCount++;
    }
    total += flights[f]!.points.length;
  }
  flightStarts[flights.length] = total;

  // The origin: the middle of the survey's box, else the first reading.
  const b = analysis.bounds;
  const originLon = b && b.every(Number.isFinite) ? (b[0] + b[2]) / 2 : (first?.lon ?? 0);
  const originLat = b && b.every(Number.isFinite) ? (b[1] + b[3]) / 2 : (first?.lat ?? 0);
  const originX = mercatorX(originLon);
  const originY = mercatorY(originLat);

  const track = new Float32Array(total * 2);
  const data0 = new Float32Array(total * STRIDE);
  const ids0 = new Uint32Array(total);
  // The valid readings are gathered apart (their id, value and code) to be ordered by value.
  const validIds = new Uint32Array(total - invalidCount);
  const validValues = new Float64Array(total - invalidCount);
  const validCodes = new Float64Array(total - invalidCount);
  let invalidAt = 0;
  let validAt = 0;
  for (let f = 0; f < flights.length; ++f) {
    const points = flights[f]!.points;
    const start = flightStarts[f]!;
    for (let i = 0; i < points.length; ++i) {
      const p = points[i]!;
      const id = start + i;
      if (!placed(p.lon, p.lat)) {
        track[id * 2] = NaN;
        track[id * 2 + 1] = NaN;
        continue;
      }
      const dx = mercatorX(p.lon) - originX;
      const dy = mercatorY(p.lat) - originY;
      track[id * 2] = dx;
      track[id * 2 + 1] = dy;
      const code = f * 2 + (p.o !== undefined ? 1 : 0);
      if (p.q === "ok") {
        validIds[validAt] = id;
        validValues[validAt] = Number.isFinite(p.v) ? p.v : -Infinity;
        validCodes[validAt++] = code;
        continue;
      }
      const k = invalidAt++;
      write(data0, k, dx, dy, p.v, code);
      ids0[k] = id;
    }
  }
  const count = invalidAt + validAt;
  const order = orderByValue(validValues.subarray(0, validAt));
  for (let k = 0; k < validAt; ++k) {
    const from = order[k]!;
    const id = validIds[from]!;
    write(data0, invalidAt + k, track[id * 2]!, track[id * 2 + 1]!, validValues[from]!, validCodes[from]!);
    ids0[invalidAt + k] = id;
  }
  return {
    originX,
    originY,
    data: count === total ? data0 : data0.slice(0, count * STRIDE),
    invalidCount,
    count,
    ids: count === total ? ids0 : ids0.slice(0, count),
    flightStarts,
    track,
  };
}

/**
 * The positions of `values` ordered by value ascending, equal values in their order: a stable
 * radix sort over the doubles' bits made sortable (16 bits a pass), which takes a tenth of the
 * time of a comparison sort at a million readings.
 */
export function orderByValue(values: Float64Array): Uint32Array {
  const n = values.length;
  const bits = new Uint32Array(values.buffer, values.byteOffset, n * 2);
  // Sortable as unsigned: negative numbers with every bit flipped, others with the sign flipped.
  const lo = new Uint32Array(n);
  const hi = new Uint32Array(n);
  const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  for (let k = 0; k < n; ++k) {
    let h = bits[k * 2 + (little ? 1 : 0)]!;
    let l = bits[k * 2 + (little ? 0 : 1)]!;
    if (h & 0x80000000) {
      h = ~h >>> 0;
      l = ~l >>> 0;
    } else {
      h = (h | 0x80000000) >>> 0;
    }
    hi[k] = h;
    lo[k] = l;
  }
  let order = new Uint32Array(n);
  for (let k = 0; k < n; ++k) order[k] = k;
  let next = new Uint32Array(n);
  const counts = new Uint32Array(65537);
  for (const [word, shift] of [
    [lo, 0],
    [lo, 16],
    [hi, 0],
    [hi, 16],
  ] as const) {
    counts.fill(0);
    for (let k = 0; k < n; ++k) counts[((word[k]! >>> shift) & 0xffff) + 1]!++;
    // A pass whose digit is the same for every value changes nothing.
    if (counts[((word[0] ?? 0) >>> shift & 0xffff) + 1] === n) continue;
    for (let d = 0; d < 65536; ++d) counts[d + 1]! += counts[d]!;
    for (let k = 0; k < n; ++k) {
      const at = order[k]!;
      next[counts[(word[at]! >>> shift) & 0xffff]!++] = at;
    }
    [order, next] = [next, order];
  }
  return order;
}

function write(data: Float32Array, k: number, dx: number, dy: number, v: number, code: number) {
  const o = k * STRIDE;
  data[o] = dx;
  data[o + 1] = dy;
  data[o + 2] = v;
  data[o + 3] = code;
}

/** The flight of a running reading number. */
export function flightOf(flightStarts: Uint32Array, id: number): number {
  let lo = 0;
  let hi = flightStarts.length - 2;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (flightStarts[mid]! <= id) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The {flight, index} of the reading at a data index. */
export function selectionAt(buffers: ReadingBuffers, k: number): { flight: number; index: number } {
  const id = buffers.ids[k]!;
  const flight = flightOf(buffers.flightStarts, id);
  return { flight, index: id - buffers.flightStarts[flight]! };
}

export const readingFlight = (data: Float32Array, k: number) => Math.floor(data[k * STRIDE + 3]! / 2);
export const readingSlant = (data: Float32Array, k: number) => data[k * STRIDE + 3]! % 2 === 1;

/** About this many readings under the elevated level stay in the picture drawn while moving. */
export const THIN_BUDGET = 120_000;

/**
 * The picture drawn while the camera moves: every reading at or over the elevated level (and
 * every reading that is not "ok" up to the same budget) plus an even sample of the rest, in the
 * drawing order of the full buffer. Returns the data and where its valid part starts.
 */
export function thinnedBuffer(buffers: ReadingBuffers, levels: Levels): { data: Float32Array; invalidCount: number; count: number } {
  const { data, invalidCount, count } = buffers;
  let below = 0;
  for (let k = invalidCount; k < count; ++k) if (!(data[k * STRIDE + 2]! >= levels.elevated)) below++;
  const validStep = Math.max(1, Math.ceil(below / THIN_BUDGET));
  const invalidStep = Math.max(1, Math.ceil(invalidCount / THIN_BUDGET));
  const kept: number[] = [];
  for (let k = 0; k < invalidCount; k += invalidStep) kept.push(k);
  const keptInvalid = kept.length;
  let seen = 0;
  for (let k = invalidCount; k < count; ++k) {
    if (data[k * STRIDE + 2]! >= levels.elevated || seen++ % validStep === 0) kept.push(k);
  }
  const out = new Float32Array(kept.length * STRIDE);
  for (let j = 0; j < kept.length; ++j) out.set(data.subarray(kept[j]! * STRIDE, kept[j]! * STRIDE + STRIDE), j * STRIDE);
  return { data: out, invalidCount: keptInvalid, count: kept.length };
}
