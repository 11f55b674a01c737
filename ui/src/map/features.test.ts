import { describe, expect, it } from "vitest";
import type { SurveyAnalysis } from "../records";
import { makeAnalysis, makeFlight, makeFlightView, makeHotspot, makePoint, makeSurvey } from "../platform/fixtures";
import {
  buildFeatures,
  flightColour,
  seqIndex,
  selectionFeatures,
  FLIGHT_PALETTE,
} from "./features";
import { trackStyle } from "./readings/layer";

const hotspot = makeHotspot;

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

describe("flight colours and filters", () => {
  it("colours each of several flights while all are shown, the seventh as the first", () => {
    expect(trackStyle(1, null)).toEqual({ palette: false, opacity: 0.45, width: 1.2 });
    expect(trackStyle(3, 1)).toEqual({ palette: false, opacity: 0.45, width: 1.2 });
    expect(trackStyle(3, null)).toEqual({ palette: true, opacity: 0.8, width: 2 });
    expect(FLIGHT_PALETTE.slice(0, 3)).toEqual(["#1884B4", "#7B4FB8", "#0E8A7E"]);
    expect(flightColour(6)).toBe("#1884B4");
  });

});

describe("seqIndex", () => {
  it("maps each flight's seq to its reading index", () => {
    const index = seqIndex(analysisOf());
    expect(index[0]!.get(3)).toBe(2);
    expect(index[0]!.get(99)).toBeUndefined();
  });
});
