// derive.ts: what the analysis screen computes from the analysis, the flight filter and the
// selection, apart from React so that tests and benches reach it directly.
import { formatClock } from "../../format";
import type { BeamRing, FlightView, Hotspot, PlacedPhoto, Point, Selection, Spike, SurveyAnalysis } from "../../records";

/** A reading's photo is taken no more than 15 s from it. */
export const PHOTO_WINDOW_MS = 15000;

export interface TimedPhoto {
  photo: PlacedPhoto;
  at: number;
}

/** The photos of each flight, in time order (a stable sort on the parsed time). */
export function groupPhotosByFlight(analysis: SurveyAnalysis): Map<number, TimedPhoto[]> {
  const groups = new Map<number, TimedPhoto[]>();
  for (const photo of analysis.photos) {
    const list = groups.get(photo.flight) ?? [];
    list.push({ photo, at: Date.parse(photo.time) });
    groups.set(photo.flight, list);
  }
  for (const list of groups.values()) list.sort((a, b) => a.at - b.at);
  return groups;
}

export interface Shown {
  hotspots: Hotspot[];
  spikes: Spike[];
  rings: BeamRing[];
  photos: PlacedPhoto[];
}

export function shownLists(analysis: SurveyAnalysis, mapFlight: number | null, byFlight: Map<number, TimedPhoto[]>): Shown {
  const search = analysis.search;
  const rings = search.rings ?? [];
  if (mapFlight === null) return { hotspots: search.hotspots, spikes: search.spikes, rings, photos: analysis.photos };
  return {
    hotspots: search.hotspots.filter((h) => h.peak_flight === mapFlight),
    spikes: search.spikes.filter((s) => s.flight === mapFlight),
    rings: rings.filter((r) => r.flight === mapFlight),
    photos: (byFlight.get(mapFlight) ?? []).map((p) => p.photo),
  };
}

export function selectedReading(analysis: SurveyAnalysis, selected: Selection | null): Point | undefined {
  return selected ? analysis.flights[selected.flight]?.points[selected.index] : undefined;
}

export interface HotspotSteps {
  /** The current hotspot when it is among the shown ones, its place there (-1 when not) and its neighbours. */
  current: Hotspot | null;
  place: number;
  previous: Hotspot | null;
  next: Hotspot | null;
}

export function hotspotSteps(hotspots: readonly Hotspot[], current: number | null): HotspotSteps {
  const place = current === null ? -1 : hotspots.findIndex((h) => h.number === current);
  return {
    current: place >= 0 ? hotspots[place]! : null,
    place,
    previous: place > 0 ? hotspots[place - 1]! : null,
    next: place >= 0 ? (hotspots[place + 1] ?? null) : null,
  };
}

export interface ReadingPhotos {
  /** The reading's photo, if any, and its place in the flight's photos. */
  photo: TimedPhoto | null;
  place: number;
  count: number;
  previous: TimedPhoto | null;
  next: TimedPhoto | null;
}

/**
 * The photo of a reading: the chosen one when it belongs to the reading's flight, else the nearest
 * in time within 15 s (the earlier of two equally near); and the previous and next photo.
 */
export function readingPhotos(
  flightPhotos: readonly TimedPhoto[],
  t: number,
  chosen: string | null,
): ReadingPhotos {
  let index = chosen === null ? -1 : flightPhotos.findIndex((p) => p.photo.file_name === chosen);
  if (index < 0) {
    let best = Infinity;
    flightPhotos.forEach((p, k) => {
      const d = Math.abs(p.at - t);
      if (d <= PHOTO_WINDOW_MS && d < best) {
        best = d;
        index = k;
      }
    });
  }
  if (index >= 0) {
    return {
      photo: flightPhotos[index]!,
      place: index + 1,
      count: flightPhotos.length,
      previous: flightPhotos[index - 1] ?? null,
      next: flightPhotos[index + 1] ?? null,
    };
  }
  let previous: TimedPhoto | null = null;
  let next: TimedPhoto | null = null;
  for (const p of flightPhotos) {
    if (p.at < t) previous = p;
    else if (p.at > t && next === null) next = p;
  }
  return { photo: null, place: 0, count: flightPhotos.length, previous, next };
}

const hhmm = (instant: string, tz: number) => formatClock(instant, tz).slice(0, 5);

/** "{i+1}. {start}–{end} · {stored}". */
export function flightLabel(flight: FlightView, index: number, tz: number): string {
  const { started, ended } = flight.summary;
  const start = started ? hhmm(started, tz) : "";
  const end = ended ? `–${hhmm(ended, tz)}` : "";
  return `${index + 1}. ${start}${end} · ${flight.stored}`;
}

export function flightStats(analysis: SurveyAnalysis, mapFlight: number | null): { records: number; valid: number; share: number } {
  const flights = mapFlight === null ? analysis.flights : analysis.flights.slice(mapFlight, mapFlight + 1);
  let records = 0;
  let valid = 0;
  for (const f of flights) {
    records += f.summary.records;
    valid += f.summary.valid;
  }
  return { records, valid, share: records === 0 ? 0 : Math.round((valid / records) * 100) };
}
