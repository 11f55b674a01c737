// readings.tsx: the same 2 000 readings drawn twice on a blank map, on the left by line, circle
// and heatmap layers over GeoJSON sources as the style describes the tracks and readings, on the
// right by the reading layer, so that run.mjs can compare the two pictures pixel by pixel.
import { Map as MapLibreMap, type ExpressionSpecification, type LayerSpecification } from "maplibre-gl";
import { LEVEL_COLOURS as C } from "../src/format";
import { buildReadingBuffers, ReadingLayer, restoreAfterContextLoss } from "../src/map/readings";
import { setEmbeddedMapWorker } from "../src/map/worker";
import { makeFlightView, makePoint } from "../src/platform/fixtures";
import type { Levels, Point, SurveyAnalysis } from "../src/records";

setEmbeddedMapWorker();

const CENTRE: [number, number] = [37.6, 55.75];
const LEVELS: Levels = { elevated: 100, high: 1000 };

// A 50 × 40 grid 2.5 m apart: values from 0 to past 5 × high, every 7th a slant reading, every
// 11th not "ok"; values repeat so that equal values meet.
const points: Point[] = Array.from({ length: 2000 }, (_, k) => {
  const col = k % 50;
  const row = Math.floor(k / 50);
  const v = Math.round(Math.pow(10, ((k * 37) % 500) / 100) - 1);
  return makePoint(k + 1, {
    t: 1_700_000_000_000 + k * 1000,
    lon: CENTRE[0] + ((col - 25) * 2.5) / (111195 * Math.cos((CENTRE[1] * Math.PI) / 180)),
    lat: CENTRE[1] + ((row - 20) * 2.5) / 111195,
    v,
    q: k % 11 === 5 ? "weak_signal" : "ok",
    ...(k % 7 === 3 ? { o: 20 } : {}),
  });
});
const analysis: SurveyAnalysis = {
  flights: [makeFlightView("a.blv", points.slice(0, 1200)), makeFlightView("b.blv", points.slice(1200))],
  search: { hotspots: [], spikes: [], rings: [] },
  photos: [],
  photos_unplaced: 0,
  tracks: [],
  bounds: null,
};

const ramp = (...stops: number[]): ExpressionSpecification => ["interpolate", ["linear"], ["zoom"], ...stops] as ExpressionSpecification;
const IS_SLANT: ExpressionSpecification = ["==", ["get", "sl"], 1];
const step: ExpressionSpecification = ["step", ["get", "v"], C.background, LEVELS.elevated, C.elevated, LEVELS.high, C.high, 5 * LEVELS.high, C.extreme];

function collection(valid: boolean) {
  const features = analysis.flights.flatMap((flight, f) =>
    flight.points.flatMap((p, i) =>
      (p.q === "ok") === valid
        ? [{ type: "Feature" as const, geometry: { type: "Point" as const, coordinates: [p.lon, p.lat] }, properties: { f, i, v: p.v, sl: p.o !== undefined ? 1 : 0 } }]
        : [],
    ),
  );
  if (valid) features.sort((a, b) => a.properties.v - b.properties.v);
  return { type: "FeatureCollection" as const, features };
}

const tracks = {
  type: "FeatureCollection" as const,
  features: analysis.flights.map((flight, f) => ({
    type: "Feature" as const,
    geometry: { type: "LineString" as const, coordinates: flight.points.map((p) => [p.lon, p.lat]) },
    properties: { f },
  })),
};

function referenceLayers(flight: number | null): LayerSpecification[] {
  const only: ExpressionSpecification[] = flight === null ? [] : [["==", ["get", "f"], flight]];
  const filter = (extra: ExpressionSpecification[]) =>
    (only.length + extra.length === 0 ? {} : { filter: ["all", ...only, ...extra] as ExpressionSpecification });
  const palette = flight === null && analysis.flights.length > 1;
  return [
    {
      id: "track",
      type: "line",
      source: "track",
      ...filter([]),
      paint: palette
        ? { "line-color": ["match", ["get", "f"], 0, "#1884B4", 1, "#7B4FB8", "#1884B4"], "line-opacity": 0.8, "line-width": 2 }
        : { "line-color": C.track, "line-opacity": 0.45, "line-width": 1.2 },
    },
    { id: "invalid", type: "circle", source: "invalid", ...filter([]), paint: { "circle-radius": ramp(12, 1.5, 19, 3.5), "circle-color": C.invalid, "circle-opacity": 0.8 } },
    {
      id: "heat",
      type: "heatmap",
      source: "valid",
      ...filter([["!", IS_SLANT]]),
      paint: {
        "heatmap-weight": ["interpolate", ["linear"], ["log10", ["+", 1, ["get", "v"]]], 0, 0, 2, 0.15, 3, 0.5, 4.5, 1],
        "heatmap-intensity": ramp(12, 0.6, 19, 2),
        "heatmap-radius": ramp(12, 6, 16, 18, 19, 40),
        "heatmap-opacity": 0,
        "heatmap-color": ["interpolate", ["linear"], ["heatmap-density"], 0, "rgba(46,158,106,0)", 0.2, "rgba(46,158,106,0.5)", 0.45, C.elevated, 0.7, C.high, 1, C.extreme],
      },
    },
    {
      id: "valid",
      type: "circle",
      source: "valid",
      ...filter([]),
      paint: {
        "circle-radius": ramp(12, 2.5, 19, 6),
        "circle-stroke-width": ["interpolate", ["linear"], ["zoom"], 12, ["case", IS_SLANT, 1.2, 0], 16, ["case", IS_SLANT, 1.8, 0.8]],
        "circle-color": ["case", IS_SLANT, "#FFFFFF", step],
        "circle-stroke-color": ["case", IS_SLANT, step, "#FFFFFF"],
      },
    },
  ];
}

const blank = { version: 8 as const, sources: {}, layers: [{ id: "bg", type: "background" as const, paint: { "background-color": "#e2dfda" } }] };
const options = (container: string) => ({
  container,
  style: blank,
  center: CENTRE,
  zoom: 16,
  canvasContextAttributes: { preserveDrawingBuffer: true },
  attributionControl: false as const,
  fadeDuration: 0,
});

const reference = new MapLibreMap(options("reference"));
const layered = new MapLibreMap(options("layer"));
const readings = new ReadingLayer();
let loaded = 0;
reference.once("load", () => {
  reference.addSource("track", { type: "geojson", data: tracks });
  reference.addSource("invalid", { type: "geojson", data: collection(false) });
  reference.addSource("valid", { type: "geojson", data: collection(true) });
  for (const layer of referenceLayers(null)) reference.addLayer(layer);
  loaded++;
});
layered.once("load", () => {
  layered.addLayer(readings);
  restoreAfterContextLoss(layered, readings, "none");
  readings.setData(buildReadingBuffers(analysis));
  readings.setLevels(LEVELS);
  loaded++;
});

const idle = (map: MapLibreMap) =>
  new Promise<void>((done) => {
    map.once("idle", () => done());
    map.triggerRepaint();
  });

function pixels(map: MapLibreMap): Uint8ClampedArray {
  const canvas = map.getCanvas();
  const scratch = document.createElement("canvas");
  scratch.width = canvas.width;
  scratch.height = canvas.height;
  const ctx = scratch.getContext("2d")!;
  ctx.drawImage(canvas, 0, 0);
  return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
}

interface Scene {
  zoom: number;
  mode: "points" | "heat";
  showInvalid: boolean;
  flight: number | null;
}

/** Draws a scene on both maps and compares: the share of pixels off by more than `tolerance`. */
async function compare(scene: Scene, tolerance: number) {
  for (const layer of referenceLayers(scene.flight)) {
    reference.setFilter(layer.id, (layer as { filter?: ExpressionSpecification }).filter ?? null);
    if (layer.id === "track") for (const [name, value] of Object.entries(layer.paint!)) reference.setPaintProperty("track", name as "line-color", value);
  }
  reference.setLayoutProperty("invalid", "visibility", scene.mode === "points" && scene.showInvalid ? "visible" : "none");
  reference.setLayoutProperty("valid", "visibility", scene.mode === "points" ? "visible" : "none");
  reference.setPaintProperty("heat", "heatmap-opacity", scene.mode === "heat" ? 0.8 : 0);
  readings.setView({ mode: scene.mode, showInvalid: scene.showInvalid, flight: scene.flight });
  for (const map of [reference, layered]) map.jumpTo({ center: CENTRE, zoom: scene.zoom });
  await Promise.all([idle(reference), idle(layered)]);
  const a = pixels(reference);
  const b = pixels(layered);
  let off = 0;
  let coloured = 0;
  let worst = 0;
  for (let i = 0; i < a.length; i += 4) {
    const d = Math.max(Math.abs(a[i]! - b[i]!), Math.abs(a[i + 1]! - b[i + 1]!), Math.abs(a[i + 2]! - b[i + 2]!));
    if (d > tolerance) off++;
    if (d > worst) worst = d;
    if (a[i] !== 0xe2 || a[i + 1] !== 0xdf || a[i + 2] !== 0xda) coloured++;
  }
  return { pixels: a.length / 4, off, coloured, worst };
}

/** Loses the reading map's WebGL context and gets it back, as a driver reset would. */
async function loseContext(): Promise<boolean> {
  const gl = layered.getCanvas().getContext("webgl2");
  const lose = gl?.getExtension("WEBGL_lose_context");
  if (!lose) return false;
  const restored = new Promise<void>((done) => layered.once("webglcontextrestored", () => done()));
  lose.loseContext();
  await new Promise((done) => setTimeout(done, 100));
  lose.restoreContext();
  await restored;
  return true;
}

declare global {
  interface Window {
    readings: { ready: () => boolean; compare: typeof compare; loseContext: typeof loseContext };
  }
}
window.readings = { ready: () => loaded === 2, compare, loseContext };
