// shapefile.mjs: reads the two small ESRI shapefiles the base map uses (points and polygons,
// with their dBASE attribute tables) into GeoJSON features. Only what these files hold is
// supported: shape types 1 (point) and 5 (polygon), character and numeric attribute fields.
import { readFileSync } from "node:fs";

function readDbf(path, encoding) {
  const b = readFileSync(path);
  const count = b.readUInt32LE(4);
  const headerLength = b.readUInt16LE(8);
  const recordLength = b.readUInt16LE(10);
  const fields = [];
  for (let at = 32; b[at] !== 0x0d && at < headerLength; at += 32) {
    const name = b.toString("latin1", at, at + 11).replace(/\0.*$/s, "");
    fields.push({ name, type: String.fromCharCode(b[at + 11]), length: b[at + 16] });
  }
  const decoder = new TextDecoder(encoding);
  const rows = [];
  for (let r = 0; r < count; r++) {
    let at = headerLength + r * recordLength + 1; // the first byte is the deletion flag
    const row = {};
    for (const f of fields) {
      const text = decoder.decode(b.subarray(at, at + f.length)).trim();
      at += f.length;
      row[f.name] = f.type === "N" || f.type === "F" ? (text === "" ? null : Number(text)) : text;
    }
    rows.push(row);
  }
  return rows;
}

// Ring orientation by the shoelace sum: shapefile outer rings run clockwise, holes counter-clockwise.
function signedArea(ring) {
  let s = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) s += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
  return s / 2;
}

function inside(point, ring) {
  let hit = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > point[1] !== yj > point[1] && point[0] < ((xj - xi) * (point[1] - yi)) / (yj - yi) + xi) hit = !hit;
  }
  return hit;
}

function polygonGeometry(rings) {
  const outers = [];
  const holes = [];
  for (const ring of rings) (signedArea(ring) < 0 ? outers : holes).push(ring);
  const polygons = outers.map((o) => [o]);
  for (const h of holes) {
    const owner = polygons.find((p) => inside(h[0], p[0]));
    if (owner) owner.push(h);
  }
  return { type: "MultiPolygon", coordinates: polygons };
}

/** The features of `<base>.shp` with the attributes of `<base>.dbf` decoded as `encoding`. */
export function readShapefile(base, encoding = "latin1") {
  const rows = readDbf(`${base}.dbf`, encoding);
  const b = readFileSync(`${base}.shp`);
  const features = [];
  let at = 100;
  while (at + 8 <= b.length) {
    const contentLength = b.readInt32BE(at + 4) * 2;
    const c = at + 8;
    const type = b.readInt32LE(c);
    let geometry = null;
    if (type === 1) {
      geometry = { type: "Point", coordinates: [b.readDoubleLE(c + 4), b.readDoubleLE(c + 12)] };
    } else if (type === 5) {
      const parts = b.readInt32LE(c + 36);
      const points = b.readInt32LE(c + 40);
      const starts = Array.from({ length: parts }, (_, i) => b.readInt32LE(c + 44 + i * 4));
      const xy = c + 44 + parts * 4;
      const rings = starts.map((s, i) => {
        const end = i + 1 < parts ? starts[i + 1] : points;
        const ring = [];
        for (let k = s; k < end; k++) ring.push([b.readDoubleLE(xy + k * 16), b.readDoubleLE(xy + k * 16 + 8)]);
        return ring;
      });
      geometry = polygonGeometry(rings);
    } else if (type !== 0) {
      throw new Error(`${base}.shp: shape type ${type} is not read here`);
    }
    features.push({ type: "Feature", properties: rows[features.length] ?? {}, geometry });
    at = c + contentLength;
  }
  if (features.length !== rows.length) throw new Error(`${base}: ${features.length} shapes but ${rows.length} attribute rows`);
  return features;
}
