// pick.ts: the reading under the pointer, found through the grid. "Under the pointer" is what the
// drawing shows: the last drawn reading whose circle (radius at the zoom plus its ring) holds the
// pointer; the "ok" readings are drawn over the others, so the highest data index wins. Hidden
// readings (heat mode, readings not "ok" while hidden, other flights) are never picked.
import { mercatorX, mercatorY, readingFlight, readingSlant, selectionAt, STRIDE, type ReadingBuffers } from "./buffers";
import { buildGrid, forEachNear, type ReadingGrid } from "./grid";
import { invalidRadius, validRadius, validStroke } from "./paint";

/** The pointer in Mercator coordinates and the scale of the view. */
export interface PickView {
  x: number;
  y: number;
  zoom: number;
  /** Screen pixels per Mercator unit. */
  worldSize: number;
}

export interface PickFilter {
  valid: boolean;
  invalid: boolean;
  /** The flight filter; null lets every flight through. */
  flight: number | null;
}

/** 512 px tiles: the width of the whole world in pixels at a zoom. */
export const worldSizeAt = (zoom: number) => 512 * Math.pow(2, zoom);

/** 20 px: a heat-mode click farther than that from every reading selects nothing. */
export const HEAT_PICK_PX = 20;

/** The pointer's offsets from the origin, once for each copy of the world the readings can be on. */
function offsets(buffers: ReadingBuffers, grid: ReadingGrid, view: PickView, reach: number): Array<[number, number]> {
  const y = view.y - buffers.originY;
  const out: Array<[number, number]> = [];
  for (const wrap of [0, -1, 1]) {
    const x = view.x + wrap - buffers.originX;
    if (x + reach >= grid.minX && x - reach <= grid.minX + grid.size * grid.cols) out.push([x, y]);
  }
  return out;
}

/** The data index of the topmost reading drawn under the pointer, or null. */
export function topmostReading(buffers: ReadingBuffers, grid: ReadingGrid, view: PickView, filter: PickFilter): number | null {
  if (!filter.valid && !filter.invalid) return null;
  const { data, invalidCount } = buffers;
  const validR = validRadius(view.zoom);
  const invalidR = invalidRadius(view.zoom);
  const plainR = validR + validStroke(view.zoom, false);
  const slantR = validR + validStroke(view.zoom, true);
  const reach = Math.max(plainR, slantR, invalidR) / view.worldSize;
  let best = -1;
  for (const [x, y] of offsets(buffers, grid, view, reach)) {
    forEachNear(grid, x - reach, y - reach, x + reach, y + reach, (k) => {
      if (k <= best) return;
      const valid = k >= invalidCount;
      if (valid ? !filter.valid : !filter.invalid) return;
      if (filter.flight !== null && readingFlight(data, k) !== filter.flight) return;
      const r = valid ? (readingSlant(data, k) ? slantR : plainR) : invalidR;
      const dx = (data[k * STRIDE]! - x) * view.worldSize;
      const dy = (data[k * STRIDE + 1]! - y) * view.worldSize;
      if (dx * dx + dy * dy <= r * r) best = k;
    });
  }
  return best < 0 ? null : best;
}

/**
 * The heat-mode pick: the "ok" reading (slant ones included) nearest to the click within 20 px
 * (squared distance below 400); a tie goes to the higher value, a full tie to the one met first
 * in flight and reading order.
 */
export function nearestValid(buffers: ReadingBuffers, grid: ReadingGrid, view: PickView, flight: number | null): number | null {
  const { data, invalidCount, ids } = buffers;
  const limit = HEAT_PICK_PX * HEAT_PICK_PX;
  const reach = HEAT_PICK_PX / view.worldSize;
  let best = -1;
  let bestD = limit;
  for (const [x, y] of offsets(buffers, grid, view, reach)) {
    forEachNear(grid, x - reach, y - reach, x + reach, y + reach, (k) => {
      if (k < invalidCount) return;
      if (flight !== null && readingFlight(data, k) !== flight) return;
      const dx = (data[k * STRIDE]! - x) * view.worldSize;
      const dy = (data[k * STRIDE + 1]! - y) * view.worldSize;
      const d = dx * dx + dy * dy;
      if (d > bestD || (d === bestD && best < 0)) return;
      if (best >= 0 && d === bestD) {
        const v = data[k * STRIDE + 2]!;
        const bestV = data[best * STRIDE + 2]!;
        if (v < bestV || (v === bestV && ids[k]! > ids[best]!)) return;
      }
      best = k;
      bestD = d;
    });
  }
  return best < 0 ? null : best;
}

/** A reading found under the pointer as the tooltip and the click read it. */
export interface PickedReading {
  layer: "valid" | "invalid";
  properties: { f: number; i: number; v: number; sl: 0 | 1 };
}

/**
 * The survey map's picks over one analysis' buffers, in longitude and latitude; the grid is made
 * on the first pick, so that opening a survey never waits for it.
 */
export class ReadingPicker {
  private grid: ReadingGrid | null = null;

  constructor(private readonly buffers: ReadingBuffers) {}

  private view(lng: number, lat: number, zoom: number): PickView {
    return { x: mercatorX(lng), y: mercatorY(lat), zoom, worldSize: worldSizeAt(zoom) };
  }

  /** Makes the grid now, so that the first pick does not wait for it. */
  prepare(): void {
    this.index();
  }

  private index(): ReadingGrid {
    this.grid ??= buildGrid(this.buffers.data, this.buffers.count);
    return this.grid;
  }

  under(lng: number, lat: number, zoom: number, filter: PickFilter): PickedReading | null {
    const k = topmostReading(this.buffers, this.index(), this.view(lng, lat, zoom), filter);
    if (k === null) return null;
    const { flight, index } = selectionAt(this.buffers, k);
    return {
      layer: k >= this.buffers.invalidCount ? "valid" : "invalid",
      properties: { f: flight, i: index, v: this.buffers.data[k * STRIDE + 2]!, sl: readingSlant(this.buffers.data, k) ? 1 : 0 },
    };
  }

  nearest(lng: number, lat: number, zoom: number, flight: number | null): { flight: number; index: number } | null {
    const k = nearestValid(this.buffers, this.index(), this.view(lng, lat, zoom), flight);
    return k === null ? null : selectionAt(this.buffers, k);
  }
}
