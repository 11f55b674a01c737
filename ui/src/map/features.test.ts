import { describe, expect, it } from "vitest";
import { LEVEL_COLOURS, levelColour } from "../format";
import type { Hotspot, Levels, SurveyAnalysis } from "../records";
import { makeAnalysis, makeFlight, makeFlightView, makePoint, makeSurvey } from "../platform/fixtures";
import {
  buildFeatures,
  flightColour,
  heatFilter,
  levelStep,
  seqIndex,
  selectionFeatures,
  trackPaint,
  FLIGHT_PALETTE,
} from "./features";

const hotspot = (number: number, over: Partial<Hotspot> = {}): Hotspot => ({
  number,
  lat: 55.75,
  lon: 37.61,
  peak_ppm_m: 500,
  peak_time: "2024-03-07T07:00:05Z",
  peak_flight: 0,
  peak_seq: 5,
  points: 3,
  uncertainty_m: null,
  level: "elevated",
  track_distance_m: null,
  located: "nadir",
  slant_points: 0,
  views: 1,
  ...over,
});

function analysisOf(over: Partial<SurveyAnalysis> = {}): SurveyAnalysis {
  const base = makeAnalysis(makeSurvey({ flights: [makeFlight("a.blv")] }));
  base.flights[0] = makeFlightView("a.blv", [
    makePoint(1, { v: 50 }),
    makePoint(2, { v: 10, q: "weak_signal" }),
    makePoint(3, { v: 50, o: 30 }),
    makePoint(4, { v: 5 }),
    makePoint(5, { v: 50 }),
  ]);
  return { ...base, ...over };
}

describe("buildFeatures", () => {
  it("sorts the valid readings by value, stably, and keeps the others in order", () => {
    const f = buildFeatures(analysisOf());
    expect(f.valid.features.map((x) => x.properties)).toEqual([
      { f: 0, i: 3, v: 5, sl: 0 },
      { f: 0, i: 0, v: 50, sl: 0 },
      { f: 0, i: 2, v: 50, sl: 1 },
      { f: 0, i: 4, v: 50, sl: 0 },
    ]);
    expect(f.invalid.features.map((x) => x.properties)).toEqual([{ f: 0, i: 1, v: 10, sl: 0 }]);
    expect(f.track.features).toHaveLength(1);
    expect(f.track.features[0]!.geometry.coordinates).toHaveLength(5);
  });

  it("draws a zone only for an uncertainty above 1 m", () => {
    const analysis = analysisOf();
    analysis.search.hotspots = [
      hotspot(1, { uncertainty_m: null }),
      hotspot(2, { uncertainty_m: 0 }),
      hotspot(3, { uncertainty_m: 1 }),
      hotspot(4, { uncertainty_m: 1.5, peak_flight: 0 }),
    ];
    const f = buildFeatures(analysis);
    expect(f.hotspots.features.map((x) => x.properties.n)).toEqual([1, 2, 3, 4]);
    expect(f.zones.features.map((x) => x.properties)).toEqual([{ n: 4, f: 0 }]);
    expect((f.zones.features[0]!.geometry.coordinates as unknown[][])[0]).toHaveLength(49);
  });

  it("draws no rings without the key, and 96-segment rings with it", () => {
    const analysis = analysisOf();
    delete analysis.search.rings;
    expect(buildFeatures(analysis).rings.features).toEqual([]);
    analysis.search.rings = [
      { flight: 0, seq: 3, time: "", lat: 55.75, lon: 37.61, radius_m: 30, peak_ppm_m: 900, points: 2, level: "elevated" },
    ];
    const rings = buildFeatures(analysis).rings.features;
    expect(rings.map((r) => r.properties)).toEqual([{ f: 0, v: 900, r: 30 }]);
    expect((rings[0]!.geometry.coordinates as unknown[][])[0]).toHaveLength(97);
  });

  it("makes a line per polyline and a point per single point of every route", () => {
    const analysis = analysisOf({
      tracks: [{ id: "t1", name: "Газопровод", source: "line.kml", lines: [[[37, 55], [37.1, 55.1]]], points: [[37.2, 55.2]] }],
      photos: [{ file_name: "IMG 1.jpg", time: "", flight: 0, seq: 2, lat: 55.7, lon: 37.6 }],
    });
    const f = buildFeatures(analysis);
    expect(f.pipes.features.map((x) => [x.geometry.type, x.properties.name])).toEqual([
      ["LineString", "line.kml"],
      ["Point", "line.kml"],
    ]);
    expect(f.photos.features[0]!.properties).toEqual({ name: "IMG 1.jpg", f: 0 });
  });

  it("builds from a flight without readings", () => {
    const analysis = analysisOf();
    analysis.flights.push(makeFlightView("empty.blv", []));
    const f = buildFeatures(analysis);
    expect(f.track.features[1]!.geometry.coordinates).toEqual([]);
  });
});

describe("selectionFeatures", () => {
  it("marks the reading and its slant ring, and nothing for a vanished index", () => {
    const analysis = analysisOf();
    expect(selectionFeatures(analysis, { flight: 0, index: 0 }).ring.features).toEqual([]);
    const slant = selectionFeatures(analysis, { flight: 0, index: 2 });
    expect(slant.point.features).toHaveLength(1);
    expect((slant.ring.features[0]!.geometry.coordinates as unknown[][])[0]).toHaveLength(97);
    for (const gone of [{ flight: 0, index: 99 }, { flight: 3, index: 0 }, null]) {
      const marks = selectionFeatures(analysis, gone);
      expect(marks.point.features).toEqual([]);
      expect(marks.reading).toBeUndefined();
    }
  });
});

// Evaluates a step expression as MapLibre does: the output of the last stop at or below the input.
function evaluate(step: ReturnType<typeof levelStep>, v: number): string {
  if (typeof step === "string") return step;
  const args = step.slice(2) as (number | string)[];
  let out = args[0] as string;
  for (let k = 1; k < args.length; k += 2) if (v >= (args[k] as number)) out = args[k + 1] as string;
  return out;
}

describe("levelStep", () => {
  it.each<[string, Levels, number[]]>([
    ["ascending", { elevated: 100, high: 1000 }, [100, 1000, 5000]],
    ["equal", { elevated: 1000, high: 1000 }, [1000, 5000]],
    ["reversed", { elevated: 2000, high: 1000 }, [1000, 5000]],
    ["elevated above extreme", { elevated: 9000, high: 1000 }, [1000, 5000]],
    ["zero high", { elevated: 100, high: 0 }, [0]],
    ["both zero", { elevated: 0, high: 0 }, [0]],
    ["negative high", { elevated: 100, high: -1 }, [-5]],
  ])("%s thresholds give strictly ascending stops", (_, levels, stops) => {
    const step = levelStep(levels);
    expect(Array.isArray(step)).toBe(true);
    const got = (step as unknown[]).slice(3).filter((_, k) => k % 2 === 0) as number[];
    expect(got).toEqual(stops);
    for (let k = 1; k < got.length; ++k) expect(got[k]!).toBeGreaterThan(got[k - 1]!);
    // Whatever the thresholds, the map's colour is the one the lists and the chart show.
    for (const v of [-10, -5, 0, 1, 99, 100, 999, 1000, 1999, 2000, 4999, 5000, 9000, 1e6]) {
      expect(evaluate(step, v), `v = ${v}`).toBe(levelColour(v, levels));
    }
  });

  it("gives the background colour for thresholds that are not numbers", () => {
    expect(levelStep({ elevated: NaN, high: NaN })).toBe(LEVEL_COLOURS.background);
  });
});

describe("flight colours and filters", () => {
  it("colours each of several flights while all are shown, the seventh as the first", () => {
    expect(trackPaint(1, null)).toEqual({ color: "#1884B4", opacity: 0.45, width: 1.2 });
    expect(trackPaint(3, 1)).toEqual({ color: "#1884B4", opacity: 0.45, width: 1.2 });
    expect(trackPaint(3, null)).toEqual({
      color: ["match", ["get", "f"], 0, "#1884B4", 1, "#7B4FB8", 2, "#0E8A7E", "#1884B4"],
      opacity: 0.8,
      width: 2,
    });
    const seven = trackPaint(7, null).color as unknown[];
    expect(seven.slice(2, 16)).toEqual([0, ...FLIGHT_PALETTE.flatMap((c, i) => (i ? [i, c] : [c])), 6, "#1884B4"]);
    expect(flightColour(6)).toBe("#1884B4");
  });

  it("keeps slant readings off the heat map, with or without a flight", () => {
    expect(heatFilter(null)).toEqual(["!", ["==", ["get", "sl"], 1]]);
    expect(heatFilter(2)).toEqual(["all", ["==", ["get", "f"], 2], ["!", ["==", ["get", "sl"], 1]]]);
  });
});

describe("seqIndex", () => {
  it("maps each flight's seq to its reading index", () => {
    const index = seqIndex(analysisOf());
    expect(index[0]!.get(3)).toBe(2);
    expect(index[0]!.get(99)).toBeUndefined();
  });
});
