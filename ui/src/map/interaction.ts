// interaction.ts: what the pointer shows and what a click picks, apart from the map object so
// that tests give the features and the projection themselves.
import { formatPpm } from "../format";
import type { Selection, SurveyAnalysis } from "../records";

/** The layers the pointer reads, topmost first as MapLibre answers them. */
export const HOVER_LAYERS = ["hotspots", "valid", "spikes", "invalid", "photos"] as const;

/** A rendered feature as far as hover and click read it. */
export interface PickedFeature {
  layer: string;
  properties: Record<string, unknown>;
  /** [lon, lat] of a point feature. */
  coordinates?: [number, number];
}

const num = (value: unknown): number | null => (typeof value === "number" ? value : null);

/** The tooltip's text for a feature under the pointer, or null for a layer that has none. */
export function hoverText(feature: PickedFeature): string | null {
  const p = feature.properties;
  const value = formatPpm(num(p.v));
  switch (feature.layer) {
    case "hotspots":
      return `Очаг № ${String(p.n)}: пик ${value}`;
    case "spikes":
      return `Одиночный выброс: ${value}`;
    case "photos":
      return `Снимок ${String(p.name)}`;
    case "invalid":
      return `Недостоверно: ${value}`;
    case "valid":
      return p.sl === 1 ? `${value} · наклонный луч: газ не здесь` : value;
    default:
      return null;
  }
}

export interface ScreenPoint {
  x: number;
  y: number;
}

export type ClickAction =
  | { kind: "hotspot"; n: number }
  | { kind: "photo"; name: string }
  | { kind: "select"; selection: Selection }
  | { kind: "none" };

/** 20 px: a heat-mode click farther than that from every reading selects nothing. */
export const HEAT_PICK_PX = 20;

export interface HeatBox {
  west: number;
  south: number;
  east: number;
  north: number;
}

/**
 * The "ok" reading nearest to the click within 20 px (squared distance below 400): a tie goes to
 * the higher value, a full tie to the one met first. Only readings inside `box` (the click ± 20 px
 * unprojected) are projected, so a click costs a scan of comparisons, not 200 000 projections.
 */
export function heatPick(
  analysis: SurveyAnalysis,
  flight: number | null,
  click: ScreenPoint,
  box: HeatBox,
  project: (lon: number, lat: number) => ScreenPoint,
): Selection | null {
  const limit = HEAT_PICK_PX * HEAT_PICK_PX;
  let best: Selection | null = null;
  let bestD = limit;
  let bestV = -Infinity;
  const { west, south, east, north } = box;
  for (let f = 0; f < analysis.flights.length; ++f) {
    if (flight !== null && f !== flight) continue;
    const points = analysis.flights[f]!.points;
    for (let i = 0; i < points.length; ++i) {
      const p = points[i]!;
      if (p.lon < west || p.lon > east || p.lat < south || p.lat > north || p.q !== "ok") continue;
      const at = project(p.lon, p.lat);
      const dx = at.x - click.x;
      const dy = at.y - click.y;
      const d = dx * dx + dy * dy;
      if (d < bestD || (best !== null && d === bestD && p.v > bestV)) {
        best = { flight: f, index: i };
        bestD = d;
        bestV = p.v;
      }
    }
  }
  return best;
}

export interface ClickInput {
  /** Features under the pointer, topmost first, of the layers hotspots, photos, valid, invalid. */
  features: PickedFeature[];
  photosShown: boolean;
  mode: "points" | "heat";
  click: ScreenPoint;
  project: (lon: number, lat: number) => ScreenPoint;
  /** The heat-mode scan, run only when nothing else was hit. */
  heat: () => Selection | null;
}

/** Hotspot, then the nearest photo place, then the topmost reading, then (heat mode) the scan. */
export function resolveClick(input: ClickInput): ClickAction {
  const { features, click, project } = input;
  const hotspot = features.find((f) => f.layer === "hotspots");
  if (hotspot) return { kind: "hotspot", n: Number(hotspot.properties.n) };
  if (input.photosShown) {
    let nearest: PickedFeature | null = null;
    let nearestD = Infinity;
    for (const f of features) {
      if (f.layer !== "photos" || !f.coordinates) continue;
      const at = project(f.coordinates[0], f.coordinates[1]);
      const d = (at.x - click.x) ** 2 + (at.y - click.y) ** 2;
      if (d < nearestD) {
        nearest = f;
        nearestD = d;
      }
    }
    if (nearest) return { kind: "photo", name: String(nearest.properties.name) };
  }
  const reading = features.find((f) => f.layer === "valid" || f.layer === "invalid");
  if (reading) {
    return { kind: "select", selection: { flight: Number(reading.properties.f), index: Number(reading.properties.i) } };
  }
  if (input.mode === "heat") {
    const picked = input.heat();
    if (picked) return { kind: "select", selection: picked };
  }
  return { kind: "none" };
}
