// geopackage.mjs: reads polygon features from a GeoPackage (an SQLite file) with sql.js. Only
// what the base-map tool needs: one table's columns and its MULTIPOLYGON/POLYGON geometry as
// GeoJSON coordinates, in WGS 84 as the file stores them.
import initSqlJs from "sql.js";
import { readFileSync } from "node:fs";

/**
 * The rows of `table` as GeoJSON features: `columns` become properties, the geometry column is
 * decoded. A row whose geometry cannot be decoded gets geometry null and `error` set, so the
 * caller can count it instead of dropping it silently.
 */
export async function readGeoPackage(path, table, columns) {
  const SQL = await initSqlJs();
  const db = new SQL.Database(readFileSync(path));
  try {
    const [geometryColumn] = db.exec("SELECT column_name FROM gpkg_geometry_columns WHERE table_name = ?", [table])[0]?.values[0] ?? [];
    if (!geometryColumn) throw new Error(`${path}: no geometry table ${table}`);
    const quoted = (name) => `"${name.replaceAll('"', '""')}"`;
    const statement = db.prepare(`SELECT ${[...columns, geometryColumn].map(quoted).join(", ")} FROM ${quoted(table)} ORDER BY fid`);
    const features = [];
    while (statement.step()) {
      const row = statement.get();
      const properties = Object.fromEntries(columns.map((c, i) => [c, row[i]]));
      const feature = { type: "Feature", properties, geometry: null };
      try {
        feature.geometry = decodeGeometry(row[columns.length]);
      } catch (error) {
        feature.error = error.message;
      }
      features.push(feature);
    }
    statement.free();
    return features;
  } finally {
    db.close();
  }
}

// A GeoPackage geometry blob: "GP", version, flags, srs id, an optional envelope, then WKB.
function decodeGeometry(blob) {
  if (!(blob instanceof Uint8Array) || blob.length < 8 || blob[0] !== 0x47 || blob[1] !== 0x50) throw new Error("not a GeoPackage geometry");
  const flags = blob[3];
  if (flags & 0x10) return null; // an empty geometry
  const envelopeBytes = [0, 32, 48, 48, 64][(flags >> 1) & 7];
  if (envelopeBytes === undefined) throw new Error("bad envelope flag");
  const view = new DataView(blob.buffer, blob.byteOffset, blob.byteLength);
  const reader = { view, at: 8 + envelopeBytes };
  const geometry = readWkb(reader);
  if (reader.at !== blob.length) throw new Error("bytes after the geometry");
  return geometry;
}

function readWkb(r) {
  const little = byte(r) === 1;
  const type = uint32(r, little);
  if (type === 3) return { type: "Polygon", coordinates: polygon(r, little) };
  if (type === 6) {
    const n = uint32(r, little);
    const polygons = [];
    for (let i = 0; i < n; i++) {
      const part = readWkb(r);
      if (part.type !== "Polygon") throw new Error("a multipolygon part is not a polygon");
      polygons.push(part.coordinates);
    }
    return { type: "MultiPolygon", coordinates: polygons };
  }
  throw new Error(`WKB geometry type ${type} is not a 2D polygon`);
}

function polygon(r, little) {
  const rings = [];
  for (let i = uint32(r, little); i > 0; i--) {
    const ring = [];
    for (let j = uint32(r, little); j > 0; j--) ring.push([float64(r, little), float64(r, little)]);
    rings.push(ring);
  }
  return rings;
}

function need(r, n) {
  if (r.at + n > r.view.byteLength) throw new Error("geometry cut short");
}

function byte(r) {
  need(r, 1);
  return r.view.getUint8(r.at++);
}

function uint32(r, little) {
  need(r, 4);
  const v = r.view.getUint32(r.at, little);
  r.at += 4;
  return v;
}

function float64(r, little) {
  need(r, 8);
  const v = r.view.getFloat64(r.at, little);
  r.at += 8;
  return v;
}
