// geometry.ts: circles on the ground as polygons, and the box a flight (or the survey) covers.
import type { SurveyAnalysis } from "../records";

export type Bounds = [west: number, south: number, east: number, north: number];

/** Metres per degree of latitude on the mean sphere. */
const METRES_PER_DEGREE = 111195;

/** The closed ring of a circle of `radius` metres: n + 1 vertices, the last equal to the first. */
export function circlePolygon(lat: number, lon: number, radius: number, segments = 48): [number, number][] {
  const dLat = radius / METRES_PER_DEGREE;
  const dLon = radius / (METRES_PER_DEGREE * Math.cos((lat * Math.PI) / 180));
  const ring: [number, number][] = [];
  for (let k = 0; k <= segments; ++k) {
    const angle = (k / segments) * 2 * Math.PI;
    ring.push([lon + dLon * Math.cos(angle), lat + dLat * Math.sin(angle)]);
  }
  // The last vertex is the first exactly, whatever the rounding of cos and sin at 2π.
  ring[segments] = ring[0]!;
  return ring;
}

/** The box of one flight's readings (valid or not), else the survey's bounds. */
export function flightBounds(analysis: SurveyAnalysis, flight: number | null): Bounds | null {
  if (flight === null) return analysis.bounds;
  const points = analysis.flights[flight]?.points;
  if (!points || points.length === 0) return analysis.bounds;
  let west = Infinity;
  let south = Infinity;
  let east = -Infinity;
  let north = -Infinity;
  for (const p of points) {
    if (p.lon < west) west = p.lon;
    if (p.lon > east) east = p.lon;
    if (p.lat < south) south = p.lat;
    if (p.lat > north) north = p.lat;
  }
  return [west, south, east, north];
}
