// The base-map tool's GeoPackage reader over a small file made here with sql.js: geometry blobs
// written byte by byte (both byte orders, with and without an envelope, empty and broken ones).
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import initSqlJs from "sql.js";
import { readGeoPackage } from "../basemap/geopackage.mjs";

class Bytes {
  constructor(little) {
    this.little = little;
    this.parts = [];
  }
  u8(v) {
    this.parts.push(Buffer.from([v]));
    return this;
  }
  u32(v) {
    const b = Buffer.alloc(4);
    this.little ? b.writeUInt32LE(v) : b.writeUInt32BE(v);
    this.parts.push(b);
    return this;
  }
  f64(...vs) {
    for (const v of vs) {
      const b = Buffer.alloc(8);
      this.little ? b.writeDoubleLE(v) : b.writeDoubleBE(v);
      this.parts.push(b);
    }
    return this;
  }
  raw(b) {
    this.parts.push(b);
    return this;
  }
  get bytes() {
    return Buffer.concat(this.parts);
  }
}

// "GP", version 0, flags (bit 0 little-endian header, bits 1-3 envelope kind, bit 4 empty), srs 4326.
function header(flags, envelope = []) {
  const b = new Bytes(true).raw(Buffer.from("GP")).u8(0).u8(flags | 1).u32(4326);
  return b.f64(...envelope).bytes;
}

function wkbPolygon(little, rings) {
  const b = new Bytes(little).u8(little ? 1 : 0).u32(3).u32(rings.length);
  for (const ring of rings) {
    b.u32(ring.length);
    for (const [x, y] of ring) b.f64(x, y);
  }
  return b.bytes;
}

const square = [[0, 0], [1, 0], [1, 1], [0, 0]];
const far = [[179, 65], [180, 65], [180, 66], [179, 65]];

async function withGeoPackage(rows, run) {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.run("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, geometry_type_name TEXT, srs_id INTEGER, z INTEGER, m INTEGER)");
  db.run("INSERT INTO gpkg_geometry_columns VALUES ('states_provinces', 'geom', 'MULTIPOLYGON', 4326, 0, 0)");
  db.run("CREATE TABLE states_provinces (fid INTEGER PRIMARY KEY, geom BLOB, name TEXT, adm0_a3 TEXT)");
  for (const [fid, geom, name] of rows) db.run("INSERT INTO states_provinces VALUES (?, ?, ?, 'RUS')", [fid, geom, name]);
  const dir = mkdtempSync(join(tmpdir(), "olvix-gpkg-"));
  const path = join(dir, "t.gpkg");
  writeFileSync(path, db.export());
  db.close();
  try {
    return await run(path);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test("reads polygons and multipolygons in either byte order, with or without an envelope", async () => {
  const polygonLe = Buffer.concat([header(1 << 1, [0, 1, 0, 1]), wkbPolygon(true, [square])]);
  const multiBe = Buffer.concat([header(0), new Bytes(false).u8(0).u32(6).u32(2).bytes, wkbPolygon(false, [square]), wkbPolygon(true, [far])]);
  const features = await withGeoPackage([[2, multiBe, "Chukotka"], [1, polygonLe, "Moskva"]], (path) => readGeoPackage(path, "states_provinces", ["name", "adm0_a3"]));
  assert.deepEqual(
    features.map((f) => [f.properties, f.geometry]),
    [
      [{ name: "Moskva", adm0_a3: "RUS" }, { type: "Polygon", coordinates: [square] }],
      [{ name: "Chukotka", adm0_a3: "RUS" }, { type: "MultiPolygon", coordinates: [[square], [far]] }],
    ],
  );
});

test("an empty geometry is null; a broken one is null with the reason, never left out", async () => {
  const cases = [
    ["empty", header(1 << 4), null],
    ["cut", Buffer.concat([header(0), wkbPolygon(true, [square]).subarray(0, 30)]), "geometry cut short"],
    ["line", Buffer.concat([header(0), new Bytes(true).u8(1).u32(2).u32(0).bytes]), "WKB geometry type 2 is not a 2D polygon"],
    ["trailing", Buffer.concat([header(0), wkbPolygon(true, [square]), Buffer.from([0])]), "bytes after the geometry"],
    ["not gpkg", Buffer.from("XYZW12345678"), "not a GeoPackage geometry"],
  ];
  const features = await withGeoPackage(
    cases.map(([name, blob], i) => [i + 1, blob, name]),
    (path) => readGeoPackage(path, "states_provinces", ["name"]),
  );
  assert.deepEqual(
    features.map((f) => [f.properties.name, f.geometry, f.error]),
    cases.map(([name, , error]) => [name, null, error ?? undefined]),
  );
});

test("a table without a geometry column is an error naming it", async () => {
  await withGeoPackage([], async (path) => {
    await assert.rejects(readGeoPackage(path, "countries", ["name"]), /no geometry table countries/);
  });
});
