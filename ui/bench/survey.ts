// survey.ts: a large survey for the benches: flights of readings a second apart along a zigzag,
// with hotspots, spikes, rings and photos, shaped like survey_analyze's answer.
import type { Point, SurveyAnalysis } from "../src/records";
import { makeFlightView } from "../src/platform/fixtures";

export function bigAnalysis(readings: number, flights = 4): SurveyAnalysis {
  const T = Date.UTC(2024, 2, 7, 7, 0, 0);
  const per = Math.ceil(readings / flights);
  const views = Array.from({ length: flights }, (_, f) => {
    const points: Point[] = new Array(per);
    for (let k = 0; k < per; ++k) {
      const v = k % 997 === 0 ? 4000 + (k % 5000) : 5 + ((k * 37) % 90);
      points[k] = {
        seq: k + 1,
        t: T + f * 3_600_000 + k * 1000,
        lat: 55.75 + f * 0.01 + (k % 200) * 1e-5,
        lon: 37.61 + Math.floor(k / 200) * 2e-5,
        h: 30,
        v,
        s: 900,
        r: 30,
        q: k % 13 === 0 ? "weak_signal" : "ok",
        sc: null,
        ...(k % 101 === 0 ? { o: 35 } : {}),
      };
    }
    return makeFlightView(`f${f}.blv`, points);
  });
  const hotspots = Array.from({ length: 200 }, (_, n) => ({
    number: n + 1,
    lat: 55.75,
    lon: 37.61 + n * 1e-4,
    peak_ppm_m: 4000,
    peak_time: new Date(T + n * 1000).toISOString(),
    peak_flight: n % flights,
    peak_seq: 1 + n * 997,
    points: 5,
    uncertainty_m: 3,
    level: "high" as const,
    track_distance_m: null,
    located: "nadir" as const,
    slant_points: 0,
    views: 1,
  }));
  return {
    flights: views,
    search: {
      hotspots,
      spikes: Array.from({ length: 500 }, (_, k) => ({ flight: k % flights, lat: 55.76, lon: 37.62 + k * 1e-5, ppm_m: 900 })),
      rings: Array.from({ length: 50 }, (_, k) => ({
        flight: k % flights,
        seq: 1 + k * 101,
        time: new Date(T + k * 101000).toISOString(),
        lat: 55.75,
        lon: 37.6,
        radius_m: 35,
        peak_ppm_m: 600,
        points: 2,
        level: "elevated" as const,
      })),
    },
    photos: Array.from({ length: 2000 }, (_, k) => ({
      file_name: `IMG_${k}.jpg`,
      time: new Date(T + (k % flights) * 3_600_000 + k * 20000).toISOString(),
      flight: k % flights,
      seq: 1 + k * 20,
      lat: 55.75,
      lon: 37.61,
    })),
    photos_unplaced: 0,
    tracks: [{ id: "t1", name: "Газопровод", source: "line.kml", lines: [[[37.6, 55.7], [37.7, 55.8]]], points: [] }],
    bounds: [37.61, 55.75, 37.7, 55.8],
  };
}
