// layers.ts: the survey's sources and layers, in the order they are added (first drawn first).
import type { AddLayerObject, ExpressionSpecification, LayerSpecification } from "maplibre-gl";
import { LEVEL_COLOURS } from "../format";

export const SOURCE_IDS = [
  "pipes",
  "zones",
  "rings",
  "spikes",
  "photos",
  "hotspots",
  "selected",
  "selected-ring",
] as const;

export type SourceId = (typeof SOURCE_IDS)[number];

/**
 * The sources rebuilt with the analysis; `selected` and `selected-ring` follow the selection. The
 * tracks and the readings are no source: the reading layer draws them.
 */
export const MARK_SOURCES = ["hotspots", "zones", "spikes", "rings", "photos", "pipes"] as const;

const ramp = (...stops: number[]): ExpressionSpecification =>
  ["interpolate", ["linear"], ["zoom"], ...stops] as ExpressionSpecification;

const C = LEVEL_COLOURS;

/** The survey layers in drawing order, the reading layer in the place of its three. */
export function surveyLayers(readings: AddLayerObject): AddLayerObject[] {
  const layers: Array<LayerSpecification | AddLayerObject> = [
    {
      id: "pipes",
      type: "line",
      source: "pipes",
      filter: ["==", ["geometry-type"], "LineString"],
      layout: { "line-cap": "round", "line-join": "round" },
      paint: { "line-color": C.pipe, "line-width": ramp(12, 2, 18, 4), "line-opacity": 0.85 },
    },
    {
      id: "pipes-points",
      type: "circle",
      source: "pipes",
      filter: ["==", ["geometry-type"], "Point"],
      paint: { "circle-radius": 4, "circle-color": "#FFFFFF", "circle-stroke-color": C.pipe, "circle-stroke-width": 2 },
    },
    { id: "zones", type: "fill", source: "zones", paint: { "fill-color": C.high, "fill-opacity": 0.025 } },
    {
      id: "zones-line",
      type: "line",
      source: "zones",
      paint: { "line-color": C.high, "line-width": 1, "line-dasharray": [3, 2], "line-opacity": 0.6 },
    },
    {
      id: "rings",
      type: "line",
      source: "rings",
      paint: { "line-color": C.high, "line-width": 1.5, "line-dasharray": [1, 2], "line-opacity": 0.8 },
    },
    {
      id: "selected-ring",
      type: "line",
      source: "selected-ring",
      paint: { "line-color": "#0C425A", "line-width": 1.5, "line-dasharray": [2, 2] },
    },
    // The tracks, the readings not "ok", the heat and the "ok" readings, in this place of the
    // drawing order.
    readings,
    {
      id: "spikes",
      type: "circle",
      source: "spikes",
      paint: { "circle-radius": 4, "circle-color": "#FFFFFF", "circle-stroke-color": C.extreme, "circle-stroke-width": 1.5 },
    },
    {
      id: "photos",
      type: "circle",
      source: "photos",
      layout: { visibility: "none" },
      paint: {
        "circle-radius": ramp(14, 3, 18, 5),
        "circle-color": "#31454E",
        "circle-stroke-color": "#FFFFFF",
        "circle-stroke-width": 1,
      },
    },
    {
      id: "hotspots",
      type: "circle",
      source: "hotspots",
      paint: { "circle-radius": 11, "circle-color": "#FFFFFF", "circle-stroke-color": C.high, "circle-stroke-width": 2 },
    },
    {
      id: "hotspots-label",
      type: "symbol",
      source: "hotspots",
      layout: {
        "text-field": ["to-string", ["get", "n"]],
        "text-font": ["Noto Sans Medium"],
        "text-size": 11,
        "text-allow-overlap": true,
        "icon-allow-overlap": true,
      },
      paint: { "text-color": C.high },
    },
    {
      id: "selected",
      type: "circle",
      source: "selected",
      paint: {
        "circle-radius": 8,
        "circle-color": "rgba(0,0,0,0)",
        "circle-stroke-color": "#0C425A",
        "circle-stroke-width": 2.5,
      },
    },
  ];
  return layers;
}
