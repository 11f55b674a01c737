// pmtiles-writer.mjs: packs tiles into one PMTiles version 3 archive.
//
// Layout: the 127-byte header, the root directory, the metadata, the leaf directories, then the
// tile data in tile-id order (a clustered archive). Tiles with the same bytes are stored once;
// consecutive tile ids with the same bytes become one entry with a run length. Directories are
// gzip-compressed; when the root would pass 16 KiB the entries go into leaf directories, each
// of `leafSize` entries, and the root points to them; the leaf size grows until the root fits.
// The output depends only on the input: gzip headers carry no time, and the order is fixed.
import { createHash } from "node:crypto";
import { gzipSync } from "node:zlib";

export const HEADER_BYTES = 127;
export const ROOT_MAX_BYTES = 16384 - HEADER_BYTES;
export const COMPRESSION = { unknown: 0, none: 1, gzip: 2 };
export const TILE_TYPE = { unknown: 0, mvt: 1 };

// Rotates and flips a quadrant so that the Hilbert curve runs on in the next level.
function rotate(n, x, y, rx, ry) {
  if (ry === 0) {
    if (rx === 1) {
      x = n - 1 - x;
      y = n - 1 - y;
    }
    return [y, x];
  }
  return [x, y];
}

/** The PMTiles tile id: the tiles of all lower zooms, then the Hilbert position at zoom z. */
export function zxyToTileId(z, x, y) {
  if (z > 26) throw new Error(`zoom ${z} is beyond what the writer numbers exactly`);
  const n = 2 ** z;
  if (x < 0 || y < 0 || x >= n || y >= n) throw new Error(`tile ${z}/${x}/${y} is outside its zoom's grid`);
  let d = 0;
  for (let s = n / 2; s >= 1; s /= 2) {
    const rx = (x & s) > 0 ? 1 : 0;
    const ry = (y & s) > 0 ? 1 : 0;
    d += s * s * ((3 * rx) ^ ry);
    [x, y] = rotate(s, x, y, rx, ry);
  }
  return (4 ** z - 1) / 3 + d;
}

function gzip(bytes) {
  return gzipSync(bytes, { level: 9 });
}

class Bytes {
  constructor() {
    this.parts = [];
  }
  varint(value) {
    if (!Number.isSafeInteger(value) || value < 0) throw new Error(`varint ${value} out of range`);
    const out = [];
    while (value >= 0x80) {
      out.push((value % 0x80) | 0x80);
      value = Math.floor(value / 0x80);
    }
    out.push(value);
    this.parts.push(Buffer.from(out));
  }
  buffer() {
    return Buffer.concat(this.parts);
  }
}

/** One directory, serialised as the format lays it out: count, ids, runs, lengths, offsets. */
export function serializeDirectory(entries) {
  const b = new Bytes();
  b.varint(entries.length);
  let last = 0;
  for (const e of entries) {
    b.varint(e.tileId - last);
    last = e.tileId;
  }
  for (const e of entries) b.varint(e.runLength);
  for (const e of entries) b.varint(e.length);
  entries.forEach((e, i) => {
    const prev = entries[i - 1];
    if (i > 0 && e.offset === prev.offset + prev.length) b.varint(0);
    else b.varint(e.offset + 1);
  });
  return b.buffer();
}

// The root and leaf directories for the entries: everything in the root when it fits.
function buildDirectories(entries, rootMaxBytes) {
  const root = gzip(serializeDirectory(entries));
  if (root.length <= rootMaxBytes) return { root, leaves: Buffer.alloc(0) };
  for (let leafSize = 4096; ; leafSize *= 2) {
    const pointers = [];
    const leaves = [];
    let offset = 0;
    for (let i = 0; i < entries.length; i += leafSize) {
      const leaf = gzip(serializeDirectory(entries.slice(i, i + leafSize)));
      pointers.push({ tileId: entries[i].tileId, offset, length: leaf.length, runLength: 0 });
      leaves.push(leaf);
      offset += leaf.length;
    }
    const rootBytes = gzip(serializeDirectory(pointers));
    if (rootBytes.length <= rootMaxBytes) return { root: rootBytes, leaves: Buffer.concat(leaves) };
  }
}

function writeUint64(buf, value, at) {
  buf.writeBigUInt64LE(BigInt(value), at);
}

function e7(degrees) {
  return Math.round(degrees * 1e7);
}

/**
 * Packs tiles into an archive and returns its bytes.
 *   tiles: [{z, x, y, data}] — data already compressed as `tileCompression` says; any order;
 *   metadata: a JSON-serialisable object (written gzip-compressed);
 *   bounds: [west, south, east, north] in degrees; center: [lon, lat, zoom];
 *   tileType, tileCompression: values of TILE_TYPE and COMPRESSION;
 *   rootMaxBytes: largest root directory (tests lower it to force leaf directories).
 * Also returns counts for the tool's report: {bytes, addressed, entries, contents, leaves}.
 */
export function writePmtiles({ tiles, metadata, bounds, center, tileType = TILE_TYPE.mvt, tileCompression = COMPRESSION.gzip, rootMaxBytes = ROOT_MAX_BYTES }) {
  if (tiles.length === 0) throw new Error("no tiles to write");
  const byId = tiles.map((t) => ({ id: zxyToTileId(t.z, t.x, t.y), z: t.z, data: Buffer.from(t.data) }));
  byId.sort((a, b) => a.id - b.id);
  for (let i = 1; i < byId.length; i++) {
    if (byId[i].id === byId[i - 1].id) throw new Error(`tile id ${byId[i].id} given twice`);
  }

  // Data section: each distinct content once, in order of first use, so the archive is clustered.
  const stored = new Map(); // sha-256 → {offset, length}
  const data = [];
  let dataLength = 0;
  const entries = [];
  for (const tile of byId) {
    const key = createHash("sha256").update(tile.data).digest("hex");
    let place = stored.get(key);
    if (!place) {
      place = { offset: dataLength, length: tile.data.length };
      stored.set(key, place);
      data.push(tile.data);
      dataLength += tile.data.length;
    }
    const last = entries[entries.length - 1];
    if (last && last.offset === place.offset && last.tileId + last.runLength === tile.id) last.runLength++;
    else entries.push({ tileId: tile.id, offset: place.offset, length: place.length, runLength: 1 });
  }

  const { root, leaves } = buildDirectories(entries, rootMaxBytes);
  const meta = gzip(Buffer.from(JSON.stringify(metadata), "utf8"));
  const header = Buffer.alloc(HEADER_BYTES);
  const rootOffset = HEADER_BYTES;
  const metaOffset = rootOffset + root.length;
  const leafOffset = metaOffset + meta.length;
  const dataOffset = leafOffset + leaves.length;
  header.write("PMTiles", 0, "ascii");
  header.writeUInt8(3, 7);
  writeUint64(header, rootOffset, 8);
  writeUint64(header, root.length, 16);
  writeUint64(header, metaOffset, 24);
  writeUint64(header, meta.length, 32);
  writeUint64(header, leafOffset, 40);
  writeUint64(header, leaves.length, 48);
  writeUint64(header, dataOffset, 56);
  writeUint64(header, dataLength, 64);
  writeUint64(header, byId.length, 72);
  writeUint64(header, entries.length, 80);
  writeUint64(header, stored.size, 88);
  header.writeUInt8(1, 96); // clustered
  header.writeUInt8(COMPRESSION.gzip, 97);
  header.writeUInt8(tileCompression, 98);
  header.writeUInt8(tileType, 99);
  header.writeUInt8(Math.min(...byId.map((t) => t.z)), 100);
  header.writeUInt8(Math.max(...byId.map((t) => t.z)), 101);
  header.writeInt32LE(e7(bounds[0]), 102);
  header.writeInt32LE(e7(bounds[1]), 106);
  header.writeInt32LE(e7(bounds[2]), 110);
  header.writeInt32LE(e7(bounds[3]), 114);
  header.writeUInt8(center[2], 118);
  header.writeInt32LE(e7(center[0]), 119);
  header.writeInt32LE(e7(center[1]), 123);
  const bytes = Buffer.concat([header, root, meta, leaves, ...data]);
  return {
    bytes,
    addressed: byId.length,
    entries: entries.length,
    contents: stored.size,
    leaves: leaves.length > 0,
  };
}
