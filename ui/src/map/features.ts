// features.ts: the survey's GeoJSON, built once per analysis, and the expressions that the flight
// filter, the levels and the mode change instead of the data.
import type { ExpressionSpecification, FilterSpecification } from "maplibre-gl";
import { LEVEL_COLOURS } from "../format";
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

/** The sources rebuilt with the analysis (the readings are the reading layer's). */
export interface SurveyFeatures {
  track: Collection<{ f: number }>;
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
  "track",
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
  const track = analysis.flights.map((flight, f): Feature<{ f: number }> => {
    const points = flight.points;
    const line: [number, number][] = new Array(points.length);
    for (let i = 0; i < points.length; ++i) line[i] = [points[i]!.lon, points[i]!.lat];
    return { type: "Feature", geometry: { type: "LineString", coordinates: line }, properties: { f } };
  });

  const search = analysis.search;
  const pipes: Feature<{ name: string }>[] = [];
  for (const route of analysis.tracks) {
    for (const line of route.lines) {
      pipes.push({ type: "Feature", geometry: { type: "LineString", coordinates: line }, properties: { name: route.source } });
    }
    for (const [lon, lat] of route.points) pipes.push(pointAt(lon, lat, { name: route.source }));
  }
  return {
    track: collection(track),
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

export interface TrackPaint {
  color: ExpressionSpecification | string;
  opacity: number;
  width: number;
}

/** Each flight in its own colour while all of several are shown, else the one track colour. */
export function trackPaint(flights: number, flight: number | null): TrackPaint {
  if (flight !== null || flights <= 1) return { color: LEVEL_COLOURS.track, opacity: 0.45, width: 1.2 };
  const match: (number | string)[] = [];
  for (let i = 0; i < flights; ++i) match.push(i, flightColour(i));
  return {
    color: ["match", ["get", "f"], ...match, LEVEL_COLOURS.track] as unknown as ExpressionSpecification,
    opacity: 0.8,
    width: 2,
  };
}

/** hotspot/ring/photo `seq` → reading index, one map per flight, built once per analysis. */
export function seqIndex(analysis: SurveyAnalysis): Map<number, number>[] {
  return analysis.flights.map((flight) => {
    const bySeq = new Map<number, number>();
    flight.points.forEach((p, i) => {
      if (!bySeq.has(p.seq)) bySeq.set(p.seq, i);
    });
    return bySeq;
  });
}
