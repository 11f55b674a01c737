// grid.ts: a uniform grid over the readings' Mercator offsets, built once per analysis, so that
// the reading under the pointer is found among its neighbours instead of among every reading.
// Cells list data indices ascending (compressed rows: cellStart, then the items of every cell).
import { STRIDE } from "./buffers";

export interface ReadingGrid {
  minX: number;
  minY: number;
  /** Cell size in Mercator units. */
  size: number;
  cols: number;
  rows: number;
  /** Where each cell's items begin in `items`; one more entry holds the end. */
  cellStart: Uint32Array;
  items: Uint32Array;
}

/** About this many readings to a cell when they spread evenly over their box. */
const PER_CELL = 2;
const MAX_CELLS = 1 << 21;

export function buildGrid(data: Float32Array, count: number): ReadingGrid {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (let k = 0; k < count; ++k) {
    const x = data[k * STRIDE]!;
    const y = data[k * STRIDE + 1]!;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }
  if (count === 0) {
    minX = minY = 0;
    maxX = maxY = 0;
  }
  const width = maxX - minX;
  const height = maxY - minY;
  const cells = Math.max(1, Math.min(MAX_CELLS, Math.ceil(count / PER_CELL)));
  // Square cells over the box; a box without width or height (all readings on one line or one
  // spot) is one row or one column.
  let size = Math.sqrt((width * height) / cells);
  if (!(size > 0)) size = Math.max(width, height) / cells;
  if (!(size > 0)) size = 1;
  const cols = Math.max(1, Math.min(cells, Math.floor(width / size) + 1));
  const rows = Math.max(1, Math.min(Math.ceil(cells / cols) + 1, Math.floor(height / size) + 1));

  const cellCount = cols * rows;
  const cellOf = new Uint32Array(count);
  const cellStart = new Uint32Array(cellCount + 1);
  const inv = 1 / size;
  for (let k = 0; k < count; ++k) {
    let cx = ((data[k * STRIDE]! - minX) * inv) | 0;
    let cy = ((data[k * STRIDE + 1]! - minY) * inv) | 0;
    if (cx >= cols) cx = cols - 1;
    if (cy >= rows) cy = rows - 1;
    const c = cy * cols + cx;
    cellOf[k] = c;
    cellStart[c + 1]!++;
  }
  for (let c = 0; c < cellCount; ++c) cellStart[c + 1]! += cellStart[c]!;
  const fill = cellStart.slice(0, cellCount);
  const items = new Uint32Array(count);
  for (let k = 0; k < count; ++k) items[fill[cellOf[k]!]!++] = k;
  return { minX, minY, size, cols, rows, cellStart, items };
}

/** Calls `visit` with every data index whose cell meets the box [x0, x1] × [y0, y1]. */
export function forEachNear(grid: ReadingGrid, x0: number, y0: number, x1: number, y1: number, visit: (k: number) => void) {
  const { minX, minY, size, cols, rows, cellStart, items } = grid;
  const cx0 = Math.max(0, Math.floor((x0 - minX) / size));
  const cy0 = Math.max(0, Math.floor((y0 - minY) / size));
  const cx1 = Math.min(cols - 1, Math.floor((x1 - minX) / size));
  const cy1 = Math.min(rows - 1, Math.floor((y1 - minY) / size));
  if (!(cx0 <= cx1 && cy0 <= cy1)) return;
  for (let cy = cy0; cy <= cy1; ++cy) {
    const row = cy * cols;
    for (let k = cellStart[row + cx0]!, end = cellStart[row + cx1 + 1]!; k < end; ++k) visit(items[k]!);
  }
}
