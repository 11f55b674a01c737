// make-basemap.mjs: builds the stand-in overview base map, app/resources/maps/overview.pmtiles,
// from public-domain Natural Earth data. A development stand-in until the real map build is
// supplied; see README.md beside this file.
//
// Sources (Debian packages downloaded and unpacked into a temporary folder, nothing installed):
// python3-geopandas ships Natural Earth's 1:110 m countries and populated places as shapefiles;
// qgis-common ships Natural Earth's 1:10 m admin-1 states, generalised, as a GeoPackage, read for
// the regional borders of Russia and the CIS; tzdata's zone1970.tab gives the cities of the region
// Natural Earth's populated places lack. The 1:50 m countries and the admin-1 states elsewhere
// come from r-cran-rnaturalearthdata, exported once to data/*.geojson.gz by
// export-naturalearth.R. Layers follow the Protomaps schema the page's style reads: `earth`,
// `water`, `boundaries`, `places`.
//
//   node basemap/make-basemap.mjs [output path]     (from ui/tools)
import { GeoJSONVT } from "@maplibre/geojson-vt";
import { fromGeojsonVt } from "@maplibre/vt-pbf";
import polygonClipping from "polygon-clipping";
import polylabel from "polylabel";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync, gzipSync } from "node:zlib";
import { fail, requireFile, unpackPackages } from "./debian.mjs";
import { readGeoPackage } from "./geopackage.mjs";
import { writePmtiles } from "./pmtiles-writer.mjs";
import { readShapefile } from "./shapefile.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const defaultOutput = join(here, "..", "..", "..", "app", "resources", "maps", "overview.pmtiles");
const geopandasData = "usr/lib/python3/dist-packages/geopandas/datasets";
const qgisWorldMap = "usr/share/qgis/resources/data/world_map.gpkg";
const zoneTable = "usr/share/zoneinfo/zone1970.tab";

export const WORLD_MAX_ZOOM = 4;
export const MAX_ZOOM = 7;
// Below this zoom earth and water come from the 1:110 m countries; from it on, from 1:50 m.
const DETAILED_FROM_ZOOM = 3;
// Regional borders appear from this zoom on; country lines from zoom 0.
const REGION_LINES_FROM_ZOOM = 3;
// Russia and the CIS, with the neighbours that share the map there: tiles z5–z7 cover these.
// Natural Earth names countries by three-letter codes, the time-zone tables by two-letter ones.
const REGION_CODES = { RUS: "RU", BLR: "BY", UKR: "UA", MDA: "MD", GEO: "GE", ARM: "AM", AZE: "AZ", KAZ: "KZ", UZB: "UZ", TKM: "TM", KGZ: "KG", TJK: "TJ" };
export const REGION = Object.keys(REGION_CODES);
const REGION_ISO2 = Object.values(REGION_CODES);
const MERCATOR_LAT = 85.0511287798066;
const EXTENT = 4096;

const report = { repaired: [], skipped: [], unnamedCities: 0 };

// ---------- reading ----------

function readTsv(file, columns) {
  const rows = new Map();
  for (const line of readFileSync(join(here, file), "utf8").split("\n")) {
    if (line === "" || line.startsWith("#")) continue;
    const cells = line.split("\t");
    if (cells.length !== columns) fail(`${file}: a row has ${cells.length} cells, not ${columns}: ${line}`);
    rows.set(cells[0], cells);
  }
  return rows;
}

function readGeojsonGz(file) {
  const path = join(here, "data", file);
  try {
    return JSON.parse(gunzipSync(readFileSync(path)).toString("utf8")).features;
  } catch (error) {
    fail(`cannot read ${path}: ${error.message} (export it with export-naturalearth.R, see README.md)`);
  }
}

// ---------- geometry ----------

// Drops repeated points and rings too short to enclose anything, then lets polygon-clipping
// rebuild the polygon (a self-union resolves self-intersections and wrong ring orders). A
// geometry that cannot be rebuilt is skipped and named in the report.
function repairPolygons(coordinates, what) {
  const cleaned = [];
  let changed = false;
  for (const polygon of coordinates) {
    const rings = [];
    for (const ring of polygon) {
      const r = ring.filter((p, i) => i === 0 || p[0] !== ring[i - 1][0] || p[1] !== ring[i - 1][1]);
      if (r.length !== ring.length) changed = true;
      if (r.length >= 4) rings.push(r);
      else changed = true;
    }
    if (rings.length) cleaned.push(rings);
  }
  if (cleaned.length === 0) {
    report.skipped.push(`${what}: no ring left`);
    return null;
  }
  try {
    const rebuilt = polygonClipping.union(cleaned);
    if (changed) report.repaired.push(what);
    return rebuilt;
  } catch (error) {
    report.skipped.push(`${what}: ${error.message}`);
    return null;
  }
}

function landAndWater(countries, label) {
  const parts = [];
  for (const c of countries) {
    if (!c.geometry) {
      report.skipped.push(`${label} ${c.properties.name}: no geometry`);
      continue;
    }
    const g = repairPolygons(c.geometry.coordinates, `${label} ${c.properties.name}`);
    if (g) parts.push(g);
  }
  const land = polygonClipping.union(...parts);
  const box = [[[-180, -MERCATOR_LAT], [180, -MERCATOR_LAT], [180, MERCATOR_LAT], [-180, MERCATOR_LAT], [-180, -MERCATOR_LAT]]];
  const water = polygonClipping.difference(box, land);
  return {
    earth: land.map((p) => feature("Polygon", p, { kind: "earth" })),
    water: water.map((p) => feature("Polygon", p, { kind: "ocean" })),
  };
}

function feature(type, coordinates, properties) {
  return { type: "Feature", properties, geometry: { type, coordinates } };
}

function ringArea(ring) {
  let s = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) s += (ring[j][0] + ring[i][0]) * (ring[j][1] - ring[i][1]);
  return Math.abs(s / 2);
}

// Lines along the edges that two different polygons of a group share. Natural Earth's polygons
// are cut from one topology, so a border between two neighbours is the same vertices in both;
// an edge that only one polygon has (a coast) is no border.
function sharedEdges(features, ownerOf) {
  const edges = new Map(); // "a|b" → {a, b, owners:Set}
  features.forEach((f, index) => {
    for (const polygon of f.geometry?.coordinates ?? []) {
      for (const ring of polygon) {
        for (let i = 1; i < ring.length; i++) {
          const a = ring[i - 1];
          const b = ring[i];
          const ka = `${a[0]},${a[1]}`;
          const kb = `${b[0]},${b[1]}`;
          if (ka === kb) continue;
          const key = ka < kb ? `${ka}|${kb}` : `${kb}|${ka}`;
          let e = edges.get(key);
          if (!e) edges.set(key, (e = { a: ka < kb ? a : b, b: ka < kb ? b : a, owners: new Set() }));
          e.owners.add(ownerOf(f, index));
        }
      }
    }
  });
  return [...edges.values()].filter((e) => e.owners.size >= 2);
}

// Joins segments into as few lines as their endpoints allow, in a fixed order.
function chain(segments) {
  const key = (p) => `${p[0]},${p[1]}`;
  const at = new Map();
  segments.forEach((s, i) => {
    for (const p of [s.a, s.b]) {
      const k = key(p);
      if (!at.has(k)) at.set(k, []);
      at.get(k).push(i);
    }
  });
  const used = new Uint8Array(segments.length);
  const lines = [];
  const walk = (start, first) => {
    const line = [start];
    let point = start;
    let next = first;
    while (next !== undefined) {
      used[next] = 1;
      const s = segments[next];
      point = key(s.a) === key(point) ? s.b : s.a;
      line.push(point);
      next = at.get(key(point)).find((i) => !used[i]);
    }
    return line;
  };
  // Open chains start at points where other than two segments meet; closed ones anywhere.
  for (const [k, list] of at) {
    if (list.length === 2) continue;
    for (const i of list) {
      if (used[i]) continue;
      const s = segments[i];
      lines.push(walk(key(s.a) === k ? s.a : s.b, i));
    }
  }
  segments.forEach((s, i) => {
    if (!used[i]) lines.push(walk(s.a, i));
  });
  return lines;
}

function boundaries(countries, states) {
  const out = [];
  const countryEdges = sharedEdges(countries, (_, i) => i);
  for (const line of chain(countryEdges)) out.push(feature("LineString", line, { kind: "country", kind_detail: 2, min_zoom: 0 }));
  // Admin-1 borders: edges two states of one country share (those between countries are above).
  const byCountry = new Map();
  for (const s of states) {
    const code = s.properties.country;
    if (!byCountry.has(code)) byCountry.set(code, []);
    byCountry.get(code).push(s);
  }
  for (const code of [...byCountry.keys()].sort()) {
    const edges = sharedEdges(byCountry.get(code), (_, i) => i);
    for (const line of chain(edges)) out.push(feature("LineString", line, { kind: "region", kind_detail: 4, min_zoom: REGION_LINES_FROM_ZOOM }));
  }
  return out;
}

// ---------- places ----------

function populationRank(population) {
  const steps = [1e8, 5e7, 2e7, 1e7, 5e6, 1e6, 5e5];
  const i = steps.findIndex((s) => population >= s);
  return i === -1 ? 6 : 13 - i;
}

function names(english, russian) {
  // The stand-in has no local names: `name` carries the Russian name where one is known, so
  // the style shows one Russian label; `name:en` keeps the English one.
  const p = { name: russian ?? english, "name:en": english };
  if (russian) {
    p["name:ru"] = russian;
    p.script = "Cyrillic";
  }
  return p;
}

function countryPlaces(countries, table) {
  const out = [];
  for (const c of countries) {
    const p = c.properties;
    if (p.adm0_a3 === "ATA") continue; // a label across the south edge helps nobody
    let best = null;
    for (const polygon of c.geometry?.coordinates ?? []) {
      const area = ringArea(polygon[0]);
      if (!best || area > best.area) best = { area, polygon };
    }
    if (!best) {
      report.skipped.push(`country label ${p.name}: no polygon`);
      continue;
    }
    const at = polylabel(best.polygon, 0.05);
    const row = table.get(p.adm0_a3);
    const minZoom = Math.min(5, Math.max(2, p.labelrank ?? 5));
    out.push(
      feature("Point", [round(at[0]), round(at[1])], {
        kind: "country",
        ...names(p.name, row?.[2]),
        min_zoom: minZoom,
        population_rank: populationRank(p.pop_est ?? 0),
      }),
    );
  }
  return out;
}

function cityPlaces(cities, table) {
  const seen = new Set();
  const out = [];
  for (const c of cities) {
    const english = c.properties.name;
    if (c.geometry?.type !== "Point" || !c.geometry.coordinates.every(Number.isFinite)) {
      report.skipped.push(`city ${english}: no point`);
      continue;
    }
    const row = table.get(english);
    seen.add(english);
    if (!row) report.unnamedCities++;
    const props = { kind: "locality", ...names(english, row?.[1]), min_zoom: row ? Number(row[3]) : 4, population_rank: row ? Number(row[4]) : 9 };
    if (row?.[2] === "yes") props.capital = "yes";
    out.push(feature("Point", c.geometry.coordinates.map(round), props));
  }
  for (const name of table.keys()) if (!seen.has(name)) fail(`cities-ru.tsv names ${name}, which the source does not have`);
  return out;
}

// Cities from tzdata's zone1970.tab: "codes<TAB>±DDMM[SS]±DDDMM[SS]<TAB>zone[<TAB>comment]".
// Every zone of a region country must be named by zone-cities.tsv, so a zone added to tzdata
// stops the tool instead of passing unnamed or unseen.
function zoneCities(text, table) {
  const out = [];
  const seen = new Set();
  for (const line of text.split("\n")) {
    if (line === "" || line.startsWith("#")) continue;
    const [codes, at, zone] = line.split("\t");
    if (!codes.split(",").some((c) => REGION_ISO2.includes(c))) continue;
    const row = table.get(zone);
    if (!row) fail(`zone-cities.tsv has no row for ${zone} (add one, or "-" to leave it out)`);
    seen.add(zone);
    if (row[1] === "-") continue;
    const m = /^([+-])(\d{2})(\d{2})(\d{2})?([+-])(\d{3})(\d{2})(\d{2})?$/.exec(at);
    if (!m) fail(`zone1970.tab: cannot read the coordinates of ${zone}: ${at}`);
    const degrees = (sign, d, mi, se) => (sign === "-" ? -1 : 1) * (Number(d) + Number(mi) / 60 + Number(se ?? 0) / 3600);
    const lat = degrees(m[1], m[2], m[3], m[4]);
    const lon = degrees(m[5], m[6], m[7], m[8]);
    out.push(feature("Point", [round(lon), round(lat)], { kind: "locality", ...names(row[1], row[2]), min_zoom: Number(row[3]), population_rank: Number(row[4]) }));
  }
  for (const zone of table.keys()) if (!seen.has(zone)) fail(`zone-cities.tsv names ${zone}, which zone1970.tab has not for a region country`);
  return out;
}

// Admin-1 states for the regional borders: the 1:10 m ones over the region, the 1:50 m ones
// elsewhere (the 1:50 m layer has states only for the United States, Canada, Australia and
// Brazil). Each gets `country`, the group its shared edges are looked for in.
function adminStates(detailed, states50) {
  const out = [];
  for (const s of detailed) {
    if (!REGION.includes(s.properties.adm0_a3)) continue;
    if (!s.geometry) {
      report.skipped.push(`1:10 m state ${s.properties.name} (${s.properties.adm0_a3}): ${s.error ?? "no geometry"}`);
      continue;
    }
    const polygons = s.geometry.type === "Polygon" ? [s.geometry.coordinates] : s.geometry.coordinates;
    out.push({ ...s, properties: { country: s.properties.adm0_a3 }, geometry: { type: "MultiPolygon", coordinates: polygons } });
  }
  for (const s of states50) if (!REGION.includes(s.properties.sr_adm0_a3)) out.push({ ...s, properties: { country: s.properties.sr_adm0_a3 } });
  return out;
}

function round(v) {
  return Math.round(v * 1e6) / 1e6;
}

// ---------- tiles ----------

function lonToX(lon, z) {
  return Math.floor(((lon + 180) / 360) * 2 ** z);
}

function latToY(lat, z) {
  const clamped = Math.max(-MERCATOR_LAT, Math.min(MERCATOR_LAT, lat));
  const s = Math.sin((clamped * Math.PI) / 180);
  return Math.floor((0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * 2 ** z);
}

// The z5–z7 tiles over the region: every tile that touches the box of a part of a region
// country, one tile of margin around it. Parts east of the antimeridian (Chukotka) are parts of
// their own in Natural Earth, so the wrap needs no special case.
function regionTiles(countries) {
  const want = new Set();
  const n = 2 ** MAX_ZOOM;
  for (const c of countries) {
    if (!REGION.includes(c.properties.adm0_a3) || !c.geometry) continue;
    for (const polygon of c.geometry.coordinates) {
      const xs = polygon[0].map((p) => p[0]);
      const ys = polygon[0].map((p) => p[1]);
      const x0 = Math.max(0, lonToX(Math.min(...xs), MAX_ZOOM) - 1);
      const x1 = Math.min(n - 1, lonToX(Math.max(...xs), MAX_ZOOM) + 1);
      const y0 = Math.max(0, latToY(Math.max(...ys), MAX_ZOOM) - 1);
      const y1 = Math.min(n - 1, latToY(Math.min(...ys), MAX_ZOOM) + 1);
      for (let x = x0; x <= x1; x++) for (let y = y0; y <= y1; y++) want.add(`${MAX_ZOOM}/${x}/${y}`);
    }
  }
  const all = new Set(want);
  for (const k of want) {
    const [, x, y] = k.split("/").map(Number);
    for (let z = MAX_ZOOM - 1; z > WORLD_MAX_ZOOM; z--) {
      const d = 2 ** (MAX_ZOOM - z);
      all.add(`${z}/${Math.floor(x / d)}/${Math.floor(y / d)}`);
    }
  }
  return [...all].map((k) => k.split("/").map(Number));
}

function index(features, maxZoom) {
  return new GeoJSONVT({ type: "FeatureCollection", features }, { maxZoom, indexMaxZoom: maxZoom, extent: EXTENT, buffer: 64, tolerance: 3 });
}

function tileLayer(idx, z, x, y, keep = () => true) {
  const t = idx.getTile(z, x, y);
  if (!t) return null;
  const features = t.features.filter((f) => keep(f.tags));
  return features.length ? { features } : null;
}

// ---------- main ----------

export const VECTOR_LAYERS = [
  { id: "earth", fields: { kind: "String" } },
  { id: "water", fields: { kind: "String" } },
  { id: "boundaries", fields: { kind: "String", kind_detail: "Number", min_zoom: "Number" } },
  {
    id: "places",
    fields: { kind: "String", name: "String", "name:en": "String", "name:ru": "String", script: "String", capital: "String", min_zoom: "Number", population_rank: "Number" },
  },
];

async function main() {
  const started = Date.now();
  const output = resolve(process.argv[2] ?? defaultOutput);
  const countriesRu = readTsv("countries-ru.tsv", 3);
  const citiesRu = readTsv("cities-ru.tsv", 5);
  const zoneRu = readTsv("zone-cities.tsv", 5);
  const countries50 = readGeojsonGz("countries50.geojson.gz");
  const states50 = readGeojsonGz("states50.geojson.gz");

  const unpacked = unpackPackages(["python3-geopandas", "qgis-common", "tzdata"]);
  let lowres;
  let cities;
  let states10;
  let zones;
  try {
    const base = (name) => requireFile(unpacked.root, `${geopandasData}/${name}/${name}.shp`, `Natural Earth ${name}`).replace(/\.shp$/, "");
    lowres = readShapefile(base("naturalearth_lowres"));
    cities = readShapefile(base("naturalearth_cities"));
    states10 = await readGeoPackage(requireFile(unpacked.root, qgisWorldMap, "Natural Earth 1:10 m admin-1 (QGIS world map)"), "states_provinces", ["name", "adm0_a3"]);
    zones = readFileSync(requireFile(unpacked.root, zoneTable, "tzdata's zone1970.tab"), "utf8");
  } catch (error) {
    fail(error.message);
  } finally {
    unpacked.remove();
  }
  const states = adminStates(states10, states50);

  const low = landAndWater(lowres, "110 m");
  const high = landAndWater(countries50, "50 m");
  const lines = boundaries(countries50, states);
  const tzCities = zoneCities(zones, zoneRu);
  const places = [...countryPlaces(countries50, countriesRu), ...cityPlaces(cities, citiesRu), ...tzCities];

  const lowEarth = index(low.earth, DETAILED_FROM_ZOOM - 1);
  const lowWater = index(low.water, DETAILED_FROM_ZOOM - 1);
  const highEarth = index(high.earth, MAX_ZOOM);
  const highWater = index(high.water, MAX_ZOOM);
  const lineIndex = index(lines, MAX_ZOOM);
  const placeIndex = index(places, MAX_ZOOM);

  const coords = [];
  for (let z = 0; z <= WORLD_MAX_ZOOM; z++) for (let x = 0; x < 2 ** z; x++) for (let y = 0; y < 2 ** z; y++) coords.push([z, x, y]);
  coords.push(...regionTiles(countries50));

  const tiles = [];
  const counts = { earth: 0, water: 0, boundaries: 0, places: 0 };
  for (const [z, x, y] of coords) {
    const detailed = z >= DETAILED_FROM_ZOOM;
    const layers = {
      earth: tileLayer(detailed ? highEarth : lowEarth, z, x, y),
      water: tileLayer(detailed ? highWater : lowWater, z, x, y),
      boundaries: tileLayer(lineIndex, z, x, y, (t) => t.min_zoom <= z),
      places: tileLayer(placeIndex, z, x, y, (t) => t.min_zoom <= z),
    };
    for (const k of Object.keys(layers)) {
      if (layers[k]) counts[k] += layers[k].features.length;
      else delete layers[k];
    }
    if (Object.keys(layers).length === 0) continue;
    const pbf = fromGeojsonVt(layers, { version: 2, extent: EXTENT });
    tiles.push({ z, x, y, data: gzipSync(pbf, { level: 9 }) });
  }

  const bounds = [-180, -MERCATOR_LAT, 180, MERCATOR_LAT];
  const center = [37.6, 55.75, 4];
  const metadata = {
    name: "Olvix overview (stand-in)",
    description: "Development stand-in overview map made from Natural Earth; the whole world to zoom 4, Russia and the CIS to zoom 7.",
    attribution: "Natural Earth (public domain)",
    type: "baselayer",
    format: "pbf",
    minzoom: 0,
    maxzoom: MAX_ZOOM,
    bounds,
    center,
    vector_layers: VECTOR_LAYERS.map((l) => ({ ...l, minzoom: 0, maxzoom: MAX_ZOOM })),
  };
  const archive = writePmtiles({ tiles, metadata, bounds, center });
  mkdirSync(dirname(output), { recursive: true });
  writeFileSync(output, archive.bytes);

  console.log(`versions: ${Object.entries(unpacked.versions).map(([k, v]) => `${k} ${v}`).join(", ")}`);
  console.log(`sources: ${lowres.length} countries at 1:110 m, ${countries50.length} at 1:50 m, ${states.length} admin-1 states (${states10.length} read at 1:10 m, ${states50.length} at 1:50 m), ${cities.length} Natural Earth cities, ${tzCities.length} tzdata cities`);
  console.log(`features: ${low.earth.length}+${high.earth.length} land, ${low.water.length}+${high.water.length} water, ${lines.length} border lines, ${places.length} places`);
  console.log(`tile features: ${Object.entries(counts).map(([k, v]) => `${k} ${v}`).join(", ")}`);
  console.log(`geometries repaired (repeated points or degenerate rings dropped): ${report.repaired.length}${report.repaired.map((s) => `\n  repaired ${s}`).join("")}`);
  console.log(`geometries skipped: ${report.skipped.length}${report.skipped.map((s) => `\n  skipped ${s}`).join("")}`);
  console.log(`cities without a Russian name (English kept): ${report.unnamedCities}`);
  console.log(`tiles: ${archive.addressed} addressed, ${archive.entries} entries, ${archive.contents} distinct, leaf directories: ${archive.leaves ? "yes" : "no"}`);
  console.log(`wrote ${output}: ${archive.bytes.length} bytes in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}


if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
