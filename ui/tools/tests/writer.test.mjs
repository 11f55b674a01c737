// Our PMTiles writer, read back by npm pmtiles: one tile, runs of repeats, leaf directories,
// the tile-id numbering, and the committed fixtures the C++ reader's check reads too.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gunzipSync } from "node:zlib";
import { zxyToTileId as npmTileId } from "pmtiles";
import { serializeDirectory, writePmtiles, zxyToTileId } from "../basemap/pmtiles-writer.mjs";
import { FIXTURE_FILES, LEAF_CANDIDATES, LEAF_FIRST_ID, LEAF_ZOOM, leafContent, leafPresent, leaves, oneTile, runs } from "./fixtures.mjs";
import { FIXTURES, openArchive } from "./helpers.mjs";
import { tileIdToZxy } from "pmtiles";

const WORLD = [-180, -85, 180, 85];

test("tile ids follow the format's Hilbert numbering", () => {
  const cases = [[0, 0, 0], [1, 0, 0], [1, 1, 0], [1, 1, 1], [1, 0, 1], [3, 7, 0], [7, 77, 40], [12, 3000, 1234], [20, 1048575, 0], [26, 67108863, 67108863]];
  for (const [z, x, y] of cases) assert.equal(zxyToTileId(z, x, y), npmTileId(z, x, y), `${z}/${x}/${y}`);
  assert.deepEqual([zxyToTileId(0, 0, 0), zxyToTileId(1, 0, 0), zxyToTileId(1, 0, 1), zxyToTileId(1, 1, 1), zxyToTileId(1, 1, 0)], [0, 1, 2, 3, 4]);
  assert.throws(() => zxyToTileId(3, 8, 0), /outside/);
});

test("a directory encodes deltas, runs, lengths and offsets, 0 for a contiguous offset", () => {
  const bytes = serializeDirectory([
    { tileId: 5, runLength: 1, length: 10, offset: 0 },
    { tileId: 7, runLength: 3, length: 4, offset: 10 },
    { tileId: 300, runLength: 1, length: 10, offset: 0 },
  ]);
  assert.deepEqual([...bytes], [3, 5, 2, 165, 2, 1, 3, 1, 10, 4, 10, 1, 0, 1]);
});

test("one gzip tile reads back, decompressed, with the header as written", async () => {
  const out = oneTile();
  const archive = openArchive(out.bytes);
  const h = await archive.getHeader();
  assert.equal(h.specVersion, 3);
  assert.deepEqual([h.minZoom, h.maxZoom, h.tileCompression, h.internalCompression], [0, 0, 2, 2]);
  assert.equal(Buffer.from((await archive.getZxy(0, 0, 0)).data).toString(), "one tile");
  assert.deepEqual(await archive.getMetadata(), { name: "one tile" });
  assert.equal(await archive.getZxy(1, 0, 0), undefined);
});

test("repeated neighbours become runs sharing one stored copy", async () => {
  const out = runs();
  assert.deepEqual([out.addressed, out.entries, out.contents], [64, 3, 2]);
  const archive = openArchive(out.bytes);
  for (let x = 0; x < 8; x++) {
    for (let y = 0; y < 8; y++) {
      const got = Buffer.from((await archive.getZxy(3, x, y)).data).toString();
      assert.equal(got, x === 4 && y === 2 ? "land" : "sea", `3/${x}/${y}`);
    }
  }
  assert.equal(await archive.getZxy(2, 0, 0), undefined);
});

test("a directory too large for the root goes into leaf directories", async () => {
  const out = leaves();
  assert.equal(out.leaves, true);
  const h = await openArchive(out.bytes).getHeader();
  assert.ok(h.rootDirectoryLength <= 16384 - 127, `root of ${h.rootDirectoryLength} bytes`);
  assert.ok(h.leafDirectoryLength > 0);
  const archive = openArchive(out.bytes);
  // Every 97th candidate id, present or not, through the leaves.
  for (let id = LEAF_FIRST_ID; id < LEAF_FIRST_ID + LEAF_CANDIDATES; id += 97) {
    const [z, x, y] = tileIdToZxy(id);
    assert.equal(z, LEAF_ZOOM);
    const got = await archive.getZxy(z, x, y);
    if (leafPresent(id)) assert.deepEqual(Buffer.from(got.data), leafContent(id), `id ${id}`);
    else assert.equal(got, undefined, `id ${id}`);
  }
});

test("the output depends only on the input: same bytes twice, tiles in any order", () => {
  const tiles = [{ z: 1, x: 1, y: 0, data: Buffer.from("b") }, { z: 1, x: 0, y: 0, data: Buffer.from("a") }];
  const a = writePmtiles({ tiles, metadata: {}, bounds: WORLD, center: [0, 0, 1] }).bytes;
  const b = writePmtiles({ tiles: [...tiles].reverse(), metadata: {}, bounds: WORLD, center: [0, 0, 1] }).bytes;
  assert.deepEqual(a, b);
  assert.throws(() => writePmtiles({ tiles: [...tiles, tiles[0]], metadata: {}, bounds: WORLD, center: [0, 0, 1] }), /twice/);
  assert.throws(() => writePmtiles({ tiles: [], metadata: {}, bounds: WORLD, center: [0, 0, 1] }), /no tiles/);
});

test("the committed fixtures are what the writer makes now", () => {
  for (const [name, make] of Object.entries(FIXTURE_FILES)) {
    assert.deepEqual(readFileSync(join(FIXTURES, name)), make().bytes, `${name} is stale: run node tests/fixtures.mjs`);
  }
  // The metadata is gzip JSON, as the header's internal compression says.
  const bytes = readFileSync(join(FIXTURES, "runs.pmtiles"));
  const offset = Number(bytes.readBigUInt64LE(24));
  const length = Number(bytes.readBigUInt64LE(32));
  assert.deepEqual(JSON.parse(gunzipSync(bytes.subarray(offset, offset + length))), { name: "runs" });
});
