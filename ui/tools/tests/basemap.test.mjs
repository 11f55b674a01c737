// The committed stand-in overview map, read with npm pmtiles: its header, the sample tiles the
// C++ reader is checked against, and that the base style's filters find features in it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { featureFilter } from "@maplibre/maplibre-gl-style-spec";
import { overviewLayers } from "../basemap/style.mjs";
import { OVERVIEW_SAMPLE, overviewLines } from "./fixtures.mjs";
import { OVERVIEW, OVERVIEW_TILES, decodeTile, readArchive } from "./helpers.mjs";

const archive = readArchive(OVERVIEW);

async function tile(z, x, y) {
  const got = await archive.getZxy(z, x, y);
  return got ? decodeTile(new Uint8Array(got.data)) : null;
}

function tileOf(lon, lat, z) {
  const n = 2 ** z;
  const s = Math.sin((lat * Math.PI) / 180);
  return [z, Math.floor(((lon + 180) / 360) * n), Math.floor((0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * n)];
}

test("the header: PMTiles 3, zooms 0 to 7, gzip tiles and directories, vector tiles, the world", async () => {
  const bytes = readFileSync(OVERVIEW);
  assert.equal(bytes.toString("latin1", 0, 7), "PMTiles");
  assert.equal(bytes[7], 3);
  const h = await archive.getHeader();
  assert.deepEqual([h.minZoom, h.maxZoom], [0, 7]);
  assert.deepEqual([h.internalCompression, h.tileCompression, h.tileType], [2, 2, 1]);
  assert.ok(h.minLon <= -179.9 && h.maxLon >= 179.9 && h.minLat <= -85 && h.maxLat >= 85);
  assert.ok(bytes.length <= 10 * 1024 * 1024, `${bytes.length} bytes`);
  const meta = await archive.getMetadata();
  assert.deepEqual(meta.vector_layers.map((l) => l.id), ["earth", "water", "boundaries", "places"]);
  assert.match(meta.attribution, /Natural Earth/);
});

test("npm pmtiles reads the sample tiles the C++ reader is checked against", async () => {
  const committed = readFileSync(OVERVIEW_TILES, "utf8").split("\n").filter((l) => l && !l.startsWith("#"));
  assert.deepEqual(committed.map((l) => l.split(" ").slice(0, 3).map(Number)), OVERVIEW_SAMPLE);
  assert.deepEqual(await overviewLines(), committed, "overview-tiles.tsv is stale: run node tests/fixtures.mjs");
  // All but the Atlantic tile at zoom 6 exist; Chukotka is served on both sides of the antimeridian.
  assert.equal(committed.filter((l) => l.endsWith(" -")).length, 1);
});

test("the whole world to zoom 4, the region to zoom 7, nothing beyond", async () => {
  for (const [lon, lat] of [[-100, 40], [140, -25], [-60, -15]]) assert.ok(await tile(...tileOf(lon, lat, 4)), `${lon},${lat} at zoom 4`);
  for (const [lon, lat] of [[37.62, 55.75], [82.9, 55.0], [131.9, 43.1], [71.4, 51.2], [-172, 65], [20.5, 54.7]]) {
    assert.ok(await tile(...tileOf(lon, lat, 7)), `${lon},${lat} at zoom 7`);
  }
  assert.equal(await tile(...tileOf(-100, 40, 5)), null);
  assert.equal(await archive.getZxy(8, 154, 80), undefined);
});

test("the style's filters select features of earth, water, boundaries and places", async () => {
  const layers = overviewLayers();
  const want = ["earth", "water", "boundaries", "places_country", "places_locality"];
  const sample = [[0, 0, 0], tileOf(-95, 45, 3), tileOf(-95, 45, 4), tileOf(37.62, 55.75, 4), tileOf(37.62, 55.75, 5), tileOf(37.62, 55.75, 6), tileOf(37.62, 55.75, 7)];
  const selected = Object.fromEntries(want.map((id) => [id, 0]));
  for (const [z, x, y] of sample) {
    const t = await tile(z, x, y);
    for (const id of want) {
      const layer = layers.find((l) => l.id === id);
      const filter = featureFilter(layer.filter, `layers[${layers.indexOf(layer)}].filter`);
      for (const f of t[layer["source-layer"]] ?? []) if (filter.filter({ zoom: z }, f)) selected[id]++;
    }
  }
  for (const id of want) assert.ok(selected[id] > 0, `${id} selects nothing`);
  // Country lines carry kind_detail 2, which the trimmed style leaves undrawn.
  const us = await tile(...tileOf(-95, 45, 4));
  const lines = layers.find((l) => l.id === "boundaries");
  const kinds = new Set(us.boundaries.filter((f) => featureFilter(lines.filter, "boundaries.filter").filter({ zoom: 4 }, f)).map((f) => f.properties.kind_detail));
  assert.deepEqual([...kinds], [4]);
  assert.ok(us.boundaries.some((f) => f.properties.kind_detail === 2));
});

test("regional borders inside Russia and the CIS are drawn from zoom 3", async () => {
  const lines = overviewLayers().find((l) => l.id === "boundaries");
  const drawn = featureFilter(lines.filter, "boundaries.filter");
  for (const [lon, lat, z] of [[37.62, 55.75, 5], [82.9, 55.0, 3], [48.4, 54.3, 6], [71.4, 51.2, 5], [30.5, 50.45, 7]]) {
    const t = await tile(...tileOf(lon, lat, z));
    const regional = (t.boundaries ?? []).filter((f) => f.properties.kind_detail === 4 && drawn.filter({ zoom: z }, f));
    assert.ok(regional.length > 0, `no regional border drawn at ${lon},${lat} zoom ${z}`);
  }
  assert.equal(((await tile(...tileOf(82.9, 55.0, 2))).boundaries ?? []).filter((f) => f.properties.kind_detail === 4).length, 0, "regional borders at zoom 2");
});

test("cities of the region besides the capitals, named in Russian, from their min_zoom on", async () => {
  for (const [lon, lat, name, english] of [[82.92, 55.03, "Новосибирск", "Novosibirsk"], [131.93, 43.17, "Владивосток", "Vladivostok"], [142.7, 46.97, "Южно-Сахалинск", "Yuzhno-Sakhalinsk"], [76.95, 43.25, "Алматы", "Almaty"]]) {
    const city = (await tile(...tileOf(lon, lat, 5))).places?.find((f) => f.properties.name === name);
    assert.ok(city, `no ${name}`);
    assert.deepEqual([city.properties.kind, city.properties["name:en"], city.properties.script], ["locality", english, "Cyrillic"]);
    assert.equal(city.properties.capital, undefined);
    const before = (await tile(...tileOf(lon, lat, city.properties.min_zoom - 1))).places ?? [];
    assert.ok(!before.some((f) => f.properties.name === name), `${name} below its min_zoom`);
  }
});

test("the zoom-5 tile over Moscow has a place named Москва, in Russian, as a capital", async () => {
  const t = await tile(...tileOf(37.62, 55.75, 5));
  const moscow = t.places.find((f) => f.properties.name === "Москва");
  assert.ok(moscow, "no Москва");
  assert.equal(moscow.type, 1);
  assert.deepEqual([moscow.properties.kind, moscow.properties["name:ru"], moscow.properties["name:en"], moscow.properties.capital], ["locality", "Москва", "Moscow", "yes"]);
  assert.equal(typeof moscow.properties.min_zoom, "number");
  assert.equal(typeof moscow.properties.population_rank, "number");
  const world = (await tile(0, 0, 0)).places ?? [];
  assert.equal(world.filter((f) => f.properties.kind === "locality").length, 0, "cities at zoom 0");
});
