// interaction.ts: what the pointer shows and what a click picks, apart from the map object so
// that tests give the features and the projection themselves.
import { formatPpm } from "../format";
import type { Selection } from "../records";

/**
 * The marks the pointer reads through the map library, topmost first as it answers them; all lie
 * over the readings, which the reading layer picks itself (as the layers "valid" and "invalid").
 */
export const HOVER_LAYERS = ["hotspots", "spikes", "photos"] as const;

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
