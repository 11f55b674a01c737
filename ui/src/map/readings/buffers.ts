// buffers.ts: every reading of an analysis as typed arrays, built once per analysis, in the order
// the map draws them: the readings that are not "ok" in analysis order, then the "ok" ones by
// value ascending (a stable sort, so the strongest is drawn last and equal values keep reading
// order). Positions are Web Mercator offsets from an origin inside the survey, in Float32: small
// numbers keep centimetre precision at the deepest zoom, where whole Mercator coordinates would
// not.
import type { Levels, SurveyAnalysis } from "../../records";

/** Floats per reading in `data`: dx, dy, v, code (flight × 2 + slant). */
export const STRIDE = 4;
/** Floats per reading in `track`: dx, dy, flight. */
export const TRACK_STRIDE = 3;

/** Mercator's latitude limit: beyond it the projection has no finite y. */
const MAX_LAT = 85.051129;

export function mercatorX(lon: number): number {
  return (180 + lon) / 360;
}

export function mercatorY(lat: number): number {
  const clamped = Math.max(-MAX_LAT, Math.min(MAX_LAT, lat));
  // The same as (180 − 180/π · ln tan(π/4 + φ/2)) / 360, with one sine and one logarithm.
  const s = Math.sin((clamped * Math.PI) / 180);
  return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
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
  /** The tracks: every reading in flight and reading order, TRACK_STRIDE floats each (NaN where
   * a reading has no position). */
  track: Float32Array;
}

/** Readings without a finite position are left out of the map: nothing can be drawn there. */
const placed = (lon: number, lat: number) => Number.isFinite(lon) && Number.isFinite(lat);

/** Readings handled between two chances to stop, when built in slices. */
const SLICE = 50_000;

/**
 * The buffers as steps: it yields after every SLICE readings or so, so that a day of flights can
 * be built between frames instead of in one long block of the page's thread.
 */
function* bufferSteps(analysis: SurveyAnalysis): Generator<void, ReadingBuffers, void> {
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
    yield;
  }
  flightStarts[flights.length] = total;

  // The origin: the middle of the survey's box, else the first reading.
  const b = analysis.bounds;
  const originLon = b && b.every(Number.isFinite) ? (b[0] + b[2]) / 2 : (first?.lon ?? 0);
  const originLat = b && b.every(Number.isFinite) ? (b[1] + b[3]) / 2 : (first?.lat ?? 0);
  const originX = mercatorX(originLon);
  const originY = mercatorY(originLat);

  const track = new Float32Array(total * TRACK_STRIDE);
  const data0 = new Float32Array(total * STRIDE);
  const ids0 = new Uint32Array(total);
  // The valid readings are gathered apart (their id, value and code) to be ordered by value.
  const validIds = new Uint32Array(total - invalidCount);
  const validValues = new Float32Array(total - invalidCount);
  const validCodes = new Float32Array(total - invalidCount);
  let invalidAt = 0;
  let validAt = 0;
  for (let f = 0; f < flights.length; ++f) {
    const points = flights[f]!.points;
    const start = flightStarts[f]!;
    for (let i = 0; i < points.length; ++i) {
      if (i % SLICE === SLICE - 1) yield;
      const p = points[i]!;
      const id = start + i;
      track[id * TRACK_STRIDE + 2] = f;
      if (!placed(p.lon, p.lat)) {
        track[id * TRACK_STRIDE] = NaN;
        track[id * TRACK_STRIDE + 1] = NaN;
        continue;
      }
      const dx = mercatorX(p.lon) - originX;
      const dy = mercatorY(p.lat) - originY;
      track[id * TRACK_STRIDE] = dx;
      track[id * TRACK_STRIDE + 1] = dy;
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
    yield;
  }
  const count = invalidAt + validAt;
  const order = orderByValue(validValues.subarray(0, validAt));
  yield;
  for (let k = 0; k < validAt; ++k) {
    if (k % (4 * SLICE) === 4 * SLICE - 1) yield;
    const from = order[k]!;
    const id = validIds[from]!;
    write(data0, invalidAt + k, track[id * TRACK_STRIDE]!, track[id * TRACK_STRIDE + 1]!, validValues[from]!, validCodes[from]!);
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

export function buildReadingBuffers(analysis: SurveyAnalysis): ReadingBuffers {
  const steps = bufferSteps(analysis);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

/** Work done in one go before the page's thread is let go for a moment. */
const BUDGET_MS = 30;

/**
 * Builds the buffers in slices of about 30 ms, handing them to `done` at the end (at once, in
 * the same call, when they take less). Returns what stops the building.
 */
export function buildReadingBuffersInSlices(analysis: SurveyAnalysis, done: (buffers: ReadingBuffers) => void): () => void {
  const steps = bufferSteps(analysis);
  let stopped = false;
  const channel = typeof MessageChannel === "undefined" ? null : new MessageChannel();
  const run = () => {
    if (stopped) return;
    const until = performance.now() + BUDGET_MS;
    for (;;) {
      const step = steps.next();
      if (step.done) {
        channel?.port1.close();
        done(step.value);
        return;
      }
      if (performance.now() >= until) break;
    }
    if (channel) channel.port2.postMessage(null);
    else setTimeout(run, 0);
  };
  if (channel) channel.port1.onmessage = run;
  run();
  return () => {
    stopped = true;
    channel?.port1.close();
  };
}

/**
 * The positions of `values` ordered by value ascending, equal values in their order: a stable
 * radix sort (16 bits a pass) over the values as the layer draws them, in single precision, made
 * sortable as unsigned numbers. A tenth of the time of a comparison sort at a million readings.
 */
export function orderByValue(values: Float32Array): Uint32Array {
  const n = values.length;
  const bits = new Uint32Array(values.buffer, values.byteOffset, n);
  const keys = new Uint32Array(n);
  // Negative numbers with every bit flipped, others with the sign bit set.
  for (let k = 0; k < n; ++k) {
    const b = bits[k]!;
    keys[k] = b & 0x80000000 ? ~b >>> 0 : (b | 0x80000000) >>> 0;
  }
  let order = new Uint32Array(n);
  for (let k = 0; k < n; ++k) order[k] = k;
  let next = new Uint32Array(n);
  const counts = new Uint32Array(65537);
  for (const shift of [0, 16]) {
    counts.fill(0);
    for (let k = 0; k < n; ++k) counts[((keys[k]! >>> shift) & 0xffff) + 1]!++;
    // A pass whose digit is the same for every value changes nothing.
    if (n === 0 || counts[((keys[0]! >>> shift) & 0xffff) + 1] === n) continue;
    for (let d = 0; d < 65536; ++d) counts[d + 1]! += counts[d]!;
    for (let k = 0; k < n; ++k) {
      const at = order[k]!;
      next[counts[(keys[at]! >>> shift) & 0xffff]!++] = at;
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
function flightOf(flightStarts: Uint32Array, id: number): number {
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
  let seen = 0;
  return subset(buffers, (d, k, valid) =>
    valid ? d[k * STRIDE + 2]! >= levels.elevated || seen++ % validStep === 0 : k % invalidStep === 0,
  );
}

/** The tracks drawn while moving: every `step`-th reading of each flight and its last. */
export function thinnedTrack(buffers: ReadingBuffers, budget = THIN_BUDGET): Float32Array {
  const total = buffers.track.length / TRACK_STRIDE;
  const step = Math.max(1, Math.ceil(total / budget));
  if (step === 1) return buffers.track;
  const kept: number[] = [];
  const starts = buffers.flightStarts;
  for (let f = 0; f + 1 < starts.length; ++f) {
    const end = starts[f + 1]!;
    for (let id = starts[f]!; id < end; id += step) kept.push(id);
    if (end > starts[f]! && kept.at(-1) !== end - 1) kept.push(end - 1);
  }
  const out = new Float32Array(kept.length * TRACK_STRIDE);
  for (let j = 0; j < kept.length; ++j) {
    for (let c = 0; c < TRACK_STRIDE; ++c) out[j * TRACK_STRIDE + c] = buffers.track[kept[j]! * TRACK_STRIDE + c]!;
  }
  return out;
}

/**
 * One flight's readings for drawing it alone: its readings that are not "ok", then its "ok"
 * ones, each in drawing order. One pass over the drawing order; nothing is kept for the others.
 */
export function flightSubset(buffers: ReadingBuffers, flight: number): { data: Float32Array; invalidCount: number; count: number } {
  return subset(buffers, (data, k) => readingFlight(data, k) === flight);
}

function subset(
  buffers: ReadingBuffers,
  keep: (data: Float32Array, k: number, valid: boolean) => boolean,
): { data: Float32Array; invalidCount: number; count: number } {
  const { data, invalidCount, count } = buffers;
  const kept = new Uint32Array(count);
  let n = 0;
  let keptInvalid = 0;
  for (let k = 0; k < count; ++k) {
    if (!keep(data, k, k >= invalidCount)) continue;
    kept[n++] = k;
    if (k < invalidCount) keptInvalid++;
  }
  const out = new Float32Array(n * STRIDE);
  for (let j = 0; j < n; ++j) {
    const from = kept[j]! * STRIDE;
    const to = j * STRIDE;
    out[to] = data[from]!;
    out[to + 1] = data[from + 1]!;
    out[to + 2] = data[from + 2]!;
    out[to + 3] = data[from + 3]!;
  }
  return { data: out, invalidCount: keptInvalid, count: n };
}
