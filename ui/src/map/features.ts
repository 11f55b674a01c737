// features.ts: the survey's GeoJSON, built once per analysis, and the expressions that the flight
// filter, the levels and the mode change instead of the data.
import type { ExpressionSpecification, FilterSpecification } from "maplibre-gl";
import { LEVEL_COLOURS } from "../format";
import type { Levels, Point, SurveyAnalysis } from "../records";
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

export interface ReadingProps {
  f: number;
  i: number;
  v: number;
  sl: 0 | 1;
}

/** The nine sources rebuilt with the analysis. */
export interface SurveyFeatures {
  track: Collection<{ f: number }>;
  valid: Collection<ReadingProps>;
  invalid: Collection<ReadingProps>;
  hotspots: Collection<{ n: number; v: number; f: number }>;
  zones: Collection<{ n: number; f: number }>;
  spikes: Collection<{ v: number; f: number }>;
  rings: Collection<{ f: number; v: number; r: number }>;
  photos: Collection<{ name: string; f: number }>;
  pipes: Collection<{ name: string }>;
}

export const IS_SLANT: ExpressionSpecification = ["==", ["get", "sl"], 1];

export const FLIGHT_PALETTE = ["#1884B4", "#7B4FB8", "#0E8A7E", "#B8578E", "#5A6FD1", "#8A6D3B"] as const;

export function flightColour(index: number): string {
  return FLIGHT_PALETTE[index % FLIGHT_PALETTE.length]!;
}

/** The layers the flight filter applies to; `heat` gets its own, routes and selection none. */
export const FLIGHT_FILTERED_LAYERS = [
  "track",
  "valid",
  "invalid",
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
  const track: Feature<{ f: number }>[] = [];
  const valid: Feature<ReadingProps>[] = [];
  const invalid: Feature<ReadingProps>[] = [];
  analysis.flights.forEach((flight, f) => {
    const points = flight.points;
    const line: [number, number][] = new Array(points.length);
    for (let i = 0; i < points.length; ++i) {
      const p = points[i]!;
      const coordinates: [number, number] = [p.lon, p.lat];
      line[i] = coordinates;
      const feature: Feature<ReadingProps> = {
        type: "Feature",
        geometry: { type: "Point", coordinates },
        properties: { f, i, v: p.v, sl: p.o !== undefined ? 1 : 0 },
      };
      (p.q === "ok" ? valid : invalid).push(feature);
    }
    track.push({ type: "Feature", geometry: { type: "LineString", coordinates: line }, properties: { f } });
  });
  // The strongest last, so that it is drawn over its neighbours; a stable sort keeps equal values
  // in reading order.
  valid.sort((a, b) => a.properties.v - b.properties.v);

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
    valid: collection(valid),
    invalid: collection(invalid),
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

/**
 * The colour step of a reading's value, the same colour as `levelColour` for every value. MapLibre's
 * `step` needs strictly ascending stops; thresholds that do not ascend (elevated at or above high,
 * high at 0 or below) would make it throw or keep stale colours, so a level whose range of values
 * is empty is left out instead.
 */
export function levelStep(levels: Levels): ExpressionSpecification | string {
  const extreme = 5 * levels.high;
  const high = Math.min(levels.high, extreme);
  const elevated = Math.min(levels.elevated, high);
  // A level is left out when its range [its stop, the next stop) is empty.
  const stops: (number | string)[] = [];
  if (Number.isFinite(elevated) && elevated < high) stops.push(elevated, LEVEL_COLOURS.elevated);
  if (Number.isFinite(high) && high < extreme) stops.push(high, LEVEL_COLOURS.high);
  if (Number.isFinite(extreme)) stops.push(extreme, LEVEL_COLOURS.extreme);
  // NaN thresholds leave no stop: every reading takes the background colour.
  if (stops.length === 0) return LEVEL_COLOURS.background;
  return ["step", ["get", "v"], LEVEL_COLOURS.background, ...stops] as ExpressionSpecification;
}

export function validPaint(levels: Levels): { fill: ExpressionSpecification; stroke: ExpressionSpecification } {
  const step = levelStep(levels);
  return {
    fill: ["case", IS_SLANT, "#FFFFFF", step] as ExpressionSpecification,
    stroke: ["case", IS_SLANT, step, "#FFFFFF"] as ExpressionSpecification,
  };
}

export function flightFilter(flight: number | null): FilterSpecification | null {
  return flight === null ? null : ["==", ["get", "f"], flight];
}

export function heatFilter(flight: number | null): FilterSpecification {
  const notSlant: ExpressionSpecification = ["!", IS_SLANT];
  return flight === null ? notSlant : ["all", ["==", ["get", "f"], flight], notSlant];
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
