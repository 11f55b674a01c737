// features.ts: the survey's GeoJSON, built once per analysis, and the expressions that the flight
// filter, the levels and the mode change instead of the data.
import type { FilterSpecification } from "maplibre-gl";
import type { Point, SurveyAnalysis } from "../records";
import { circlePolygon } from "./geometry";

export interface Feature<P> {
  type: "Feature";
  geometry:
    | { type: "Point"; coordinates: [number, number] }
    | { type: "LineString"; coordinates: [number, number][] }
    | { type: "Polygon"; coordinates: [number, number][][] };
  properties: P;
}

export interface Collection<P = Record<string, unknown>> {
  type: "FeatureCollection";
  features: Feature<P>[];
}

/** The sources rebuilt with the analysis (the tracks and readings are the reading layer's). */
export interface SurveyFeatures {
  hotspots: Collection<{ n: number; v: number; f: number }>;
  zones: Collection<{ n: number; f: number }>;
  spikes: Collection<{ v: number; f: number }>;
  rings: Collection<{ f: number; v: number; r: number }>;
  photos: Collection<{ name: string; f: number }>;
  pipes: Collection<{ name: string }>;
}

export const FLIGHT_PALETTE = ["#1884B4", "#7B4FB8", "#0E8A7E", "#B8578E", "#5A6FD1", "#8A6D3B"] as const;

export function flightColour(index: number): string {
  return FLIGHT_PALETTE[index % FLIGHT_PALETTE.length]!;
}

/**
 * The layers the flight filter applies to; the reading layer takes it as a uniform, routes and
 * selection get none.
 */
export const FLIGHT_FILTERED_LAYERS = [
  "spikes",
  "photos",
  "hotspots",
  "hotspots-label",
  "zones",
  "zones-line",
  "rings",
] as const;

const collection = <P>(features: Feature<P>[]): Collection<P> => ({ type: "FeatureCollection", features });

const pointAt = <P>(lon: number, lat: number, properties: P): Feature<P> => ({
  type: "Feature",
  geometry: { type: "Point", coordinates: [lon, lat] },
  properties,
});

const circleAt = <P>(lat: number, lon: number, radius: number, segments: number, properties: P): Feature<P> => ({
  type: "Feature",
  geometry: { type: "Polygon", coordinates: [circlePolygon(lat, lon, radius, segments)] },
  properties,
});

export function buildFeatures(analysis: SurveyAnalysis): SurveyFeatures {
  const search = analysis.search;
  const pipes: Feature<{ name: string }>[] = [];
  for (const route of analysis.tracks) {
    for (const line of route.lines) {
      pipes.push({ type: "Feature", geometry: { type: "LineString", coordinates: line }, properties: { name: route.source } });
    }
    for (const [lon, lat] of route.points) pipes.push(pointAt(lon, lat, { name: route.source }));
  }
  return {
    hotspots: collection(search.hotspots.map((h) => pointAt(h.lon, h.lat, { n: h.number, v: h.peak_ppm_m, f: h.peak_flight }))),
    zones: collection(
      search.hotspots
        .filter((h) => (h.uncertainty_m ?? 0) > 1)
        .map((h) => circleAt(h.lat, h.lon, h.uncertainty_m!, 48, { n: h.number, f: h.peak_flight })),
    ),
    spikes: collection(search.spikes.map((s) => pointAt(s.lon, s.lat, { v: s.ppm_m, f: s.flight }))),
    rings: collection(
      (search.rings ?? []).map((r) => circleAt(r.lat, r.lon, r.radius_m, 96, { f: r.flight, v: r.peak_ppm_m, r: r.radius_m })),
    ),
    photos: collection(analysis.photos.map((p) => pointAt(p.lon, p.lat, { name: p.file_name, f: p.flight }))),
    pipes: collection(pipes),
  };
}

/** The selected reading, or undefined when its flight or index no longer exists. */
export function readingAt(analysis: SurveyAnalysis, flight: number, index: number): Point | undefined {
  return analysis.flights[flight]?.points[index];
}

export function selectionFeatures(analysis: SurveyAnalysis, selected: { flight: number; index: number } | null): {
  point: Collection;
  ring: Collection;
  reading: Point | undefined;
} {
  const reading = selected ? readingAt(analysis, selected.flight, selected.index) : undefined;
  if (!reading) return { point: collection([]), ring: collection([]), reading };
  return {
    point: collection([pointAt(reading.lon, reading.lat, {})]),
    ring: collection(reading.o !== undefined ? [circleAt(reading.lat, reading.lon, reading.o, 96, {})] : []),
    reading,
  };
}

export function flightFilter(flight: number | null): FilterSpecification | null {
  return flight === null ? null : ["==", ["get", "f"], flight];
}

/** A flight's reading index by `seq` (the first reading of that `seq`). */
export interface SeqLookup {
  get(seq: number): number | undefined;
}

/**
 * hotspot/ring/photo `seq` → reading index, one lookup per flight; a flight's map is made the
 * first time it is asked, so that opening a day of flights does not wait for a million entries.
 */
export function seqIndex(analysis: SurveyAnalysis): SeqLookup[] {
  return analysis.flights.map((flight) => {
    let bySeq: Map<number, number> | null = null;
    return {
      get(seq: number) {
        if (!bySeq) {
          bySeq = new Map<number, number>();
          const points = flight.points;
          for (let i = 0; i < points.length; ++i) if (!bySeq.has(points[i]!.seq)) bySeq.set(points[i]!.seq, i);
        }
        return bySeq.get(seq);
      },
    };
  });
}
