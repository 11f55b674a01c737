// fixtures.mjs: small archives made by our PMTiles writer, read back by npm pmtiles here and by
// the C++ reader's cross-check (maps/tests/overview_pmtiles_test.cpp), which rebuilds the same
// expectations from the same rules. `node tests/fixtures.mjs` rewrites the committed files.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { COMPRESSION, TILE_TYPE, writePmtiles, zxyToTileId } from "../basemap/pmtiles-writer.mjs";
import { FIXTURES, OVERVIEW, OVERVIEW_TILES, readArchive } from "./helpers.mjs";
import { createHash } from "node:crypto";

const WORLD = [-180, -85.0511287798066, 180, 85.0511287798066];

// One gzip tile at 0/0/0 holding the text "one tile".
export function oneTile() {
  const tiles = [{ z: 0, x: 0, y: 0, data: gzipSync(Buffer.from("one tile"), { level: 9 }) }];
  return writePmtiles({ tiles, metadata: { name: "one tile" }, bounds: WORLD, center: [0, 0, 0], tileType: TILE_TYPE.unknown });
}

// Every tile of zoom 3 holds "sea", but 3/4/2 holds "land": two runs of repeats around it.
export function runs() {
  const tiles = [];
  for (let x = 0; x < 8; x++) for (let y = 0; y < 8; y++) tiles.push({ z: 3, x, y, data: Buffer.from(x === 4 && y === 2 ? "land" : "sea") });
  return writePmtiles({ tiles, metadata: { name: "runs" }, bounds: WORLD, center: [0, 0, 3], tileType: TILE_TYPE.unknown, tileCompression: COMPRESSION.none });
}

// Zoom 10, the first LEAF_CANDIDATES tile ids: an id is present unless its hash says no, and
// its bytes are one of 64 contents chosen by another hash, so the directory does not compress
// into the root and leaf directories are needed. Both hashes are plain 32-bit arithmetic.
export const LEAF_ZOOM = 10;
export const LEAF_CANDIDATES = 100000;
export const LEAF_FIRST_ID = (4 ** LEAF_ZOOM - 1) / 3;

export function leafPresent(id) {
  return Number((BigInt(id) * 2246822519n) % 4294967296n) % 3 !== 0;
}

export function leafContent(id) {
  const k = Number(((BigInt(id) * 2654435761n) % 4294967296n) >> 26n); // 0..63
  return Buffer.alloc((k % 13) + 1, k);
}

// z/x/y of a tile id at zoom LEAF_ZOOM, by search over the Hilbert numbering the writer uses.
function leafTiles() {
  const n = 2 ** LEAF_ZOOM;
  const byId = new Map();
  for (let x = 0; x < n; x++) {
    for (let y = 0; y < n; y++) {
      const id = zxyToTileId(LEAF_ZOOM, x, y);
      if (id < LEAF_FIRST_ID + LEAF_CANDIDATES) byId.set(id, [x, y]);
    }
  }
  const tiles = [];
  for (let id = LEAF_FIRST_ID; id < LEAF_FIRST_ID + LEAF_CANDIDATES; id++) {
    if (!leafPresent(id)) continue;
    const [x, y] = byId.get(id);
    tiles.push({ z: LEAF_ZOOM, x, y, data: leafContent(id) });
  }
  return tiles;
}

export function leaves() {
  return writePmtiles({ tiles: leafTiles(), metadata: { name: "leaves" }, bounds: WORLD, center: [0, 0, LEAF_ZOOM], tileType: TILE_TYPE.unknown, tileCompression: COMPRESSION.none });
}

export const FIXTURE_FILES = { "one-tile.pmtiles": oneTile, "runs.pmtiles": runs, "leaves.pmtiles": leaves };


// The overview tiles both readers must agree on: the world tile, Moscow at zooms 4, 5 and 7,
// Chukotka on both sides of the antimeridian at zoom 7, and a zoom-6 tile over the Atlantic
// that the stand-in leaves out (region tiles stop at the region).
function tileOf(lon, lat, z) {
  const n = 2 ** z;
  const s = Math.sin((lat * Math.PI) / 180);
  return [z, Math.floor(((lon + 180) / 360) * n), Math.floor((0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * n)];
}

export const OVERVIEW_SAMPLE = [
  [0, 0, 0],
  tileOf(37.62, 55.75, 4),
  tileOf(37.62, 55.75, 5),
  tileOf(37.62, 55.75, 7),
  tileOf(-179.5, 66.5, 7),
  tileOf(179.5, 66.5, 7),
  tileOf(-30, 40, 6),
];

/** "z x y length sha256" of each sample tile as npm pmtiles reads it; "-" for a missing tile. */
export async function overviewLines() {
  const archive = readArchive(OVERVIEW);
  const lines = [];
  for (const [z, x, y] of OVERVIEW_SAMPLE) {
    const got = await archive.getZxy(z, x, y);
    const bytes = got ? Buffer.from(got.data) : null;
    lines.push(`${z} ${x} ${y} ${bytes ? bytes.length : 0} ${bytes ? createHash("sha256").update(bytes).digest("hex") : "-"}`);
  }
  return lines;
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
  for (const [name, make] of Object.entries(FIXTURE_FILES)) {
    const out = make();
    writeFileSync(join(FIXTURES, name), out.bytes);
    console.log(`${name}: ${out.bytes.length} bytes, ${out.entries} entries, leaves ${out.leaves}`);
  }
  const header = "# z x y length sha256 of the decompressed tile (\"-\": no such tile); made by tests/fixtures.mjs\n";
  writeFileSync(OVERVIEW_TILES, header + (await overviewLines()).join("\n") + "\n");
  console.log(`${OVERVIEW_TILES} written`);
}
