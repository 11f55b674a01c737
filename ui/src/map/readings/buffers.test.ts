import { describe, expect, it } from "vitest";
import { makeAnalysis, makeFlight, makeFlightView, makePoint, makeSurvey } from "../../platform/fixtures";
import type { Point, SurveyAnalysis } from "../../records";
import { buildReadingBuffers, flightSubset, mercatorX, mercatorY, orderByValue, selectionAt, STRIDE, thinnedBuffer, THIN_BUDGET } from "./buffers";

function analysisWith(...flights: Point[][]): SurveyAnalysis {
  const analysis = makeAnalysis(makeSurvey({ flights: flights.map((_, k) => makeFlight(`f${k}.blv`)) }));
  analysis.flights = flights.map((points, k) => makeFlightView(`f${k}.blv`, points));
  return analysis;
}

const drawn = (analysis: SurveyAnalysis) => {
  const b = buildReadingBuffers(analysis);
  return Array.from({ length: b.count }, (_, k) => ({ ...selectionAt(b, k), v: b.data[k * STRIDE + 2], code: b.data[k * STRIDE + 3] }));
};

describe("buildReadingBuffers", () => {
  it("puts the readings that are not ok first in order, then the ok ones by value, stably", () => {
    const analysis = analysisWith(
      [makePoint(1, { v: 50 }), makePoint(2, { v: 10, q: "weak_signal" }), makePoint(3, { v: 50, o: 30 }), makePoint(4, { v: 5 })],
      [makePoint(1, { v: 50 }), makePoint(2, { v: 7, q: "too_far" })],
    );
    expect(drawn(analysis)).toEqual([
      { flight: 0, index: 1, v: 10, code: 0 },
      { flight: 1, index: 1, v: 7, code: 2 },
      { flight: 0, index: 3, v: 5, code: 0 },
      { flight: 0, index: 0, v: 50, code: 0 },
      { flight: 0, index: 2, v: 50, code: 1 },
      { flight: 1, index: 0, v: 50, code: 2 },
    ]);
    expect(buildReadingBuffers(analysis).invalidCount).toBe(2);
  });

  it("keeps positions as offsets from an origin inside the survey, exact to a centimetre", () => {
    const analysis = analysisWith([makePoint(1, { lon: 37.6, lat: 55.75 }), makePoint(2, { lon: 37.600001, lat: 55.750001 })]);
    analysis.bounds = [37.6, 55.75, 37.600001, 55.750001];
    const b = buildReadingBuffers(analysis);
    const metresPerUnit = 40075016.7 * Math.cos((55.75 * Math.PI) / 180);
    for (const [k, lon, lat] of [[0, 37.6, 55.75], [1, 37.600001, 55.750001]] as const) {
      expect(Math.abs(b.data[k * STRIDE]! + b.originX - mercatorX(lon)) * metresPerUnit).toBeLessThan(0.01);
      expect(Math.abs(b.data[k * STRIDE + 1]! + b.originY - mercatorY(lat)) * metresPerUnit).toBeLessThan(0.01);
    }
  });

  it.each<[string, Point[][]]>([
    ["no flights", []],
    ["a flight without readings", [[]]],
    ["one reading", [[makePoint(1)]]],
    ["every reading at one place", [Array.from({ length: 5 }, (_, k) => makePoint(k + 1, { lon: 1, lat: 2 }))]],
    ["readings at ±85° and beyond", [[makePoint(1, { lat: 85 }), makePoint(2, { lat: -85 }), makePoint(3, { lat: 90 }), makePoint(4, { lat: -90 })]]],
    ["readings across the antimeridian", [[makePoint(1, { lon: 179.9999 }), makePoint(2, { lon: -179.9999 })]]],
  ])("builds finite buffers from %s", (_, flights) => {
    const analysis = analysisWith(...flights);
    analysis.bounds = null;
    const b = buildReadingBuffers(analysis);
    expect(b.count).toBe(flights.flat().length);
    for (const x of b.data) expect(Number.isFinite(x)).toBe(true);
    expect(Number.isFinite(b.originX) && Number.isFinite(b.originY)).toBe(true);
  });

  it("leaves readings without a position out of the drawing", () => {
    const b = buildReadingBuffers(analysisWith([makePoint(1, { lon: NaN }), makePoint(2)]));
    expect(b.count).toBe(1);
    expect(selectionAt(b, 0)).toEqual({ flight: 0, index: 1 });
  });
});

describe("flightSubset", () => {
  it("keeps one flight's readings in drawing order, the ones not ok first", () => {
    const analysis = analysisWith(
      [makePoint(1, { v: 50 }), makePoint(2, { v: 7, q: "too_far" })],
      [makePoint(1, { v: 5 }), makePoint(2, { v: 9, q: "weak_signal" }), makePoint(3, { v: 1 })],
    );
    const b = buildReadingBuffers(analysis);
    const one = flightSubset(b, 1);
    expect(one.invalidCount).toBe(1);
    expect(Array.from({ length: one.count }, (_, k) => one.data[k * STRIDE + 2])).toEqual([9, 1, 5]);
    expect(flightSubset(b, 7).count).toBe(0);
  });
});

describe("thinnedBuffer", () => {
  it("keeps every reading from the elevated level and an even sample below it, in drawing order", () => {
    const n = 3 * THIN_BUDGET;
    const points = Array.from({ length: n }, (_, k) => makePoint(k + 1, { v: k % 100 === 0 ? 500 : k % 50 }));
    const analysis = analysisWith(points);
    const full = buildReadingBuffers(analysis);
    const thin = thinnedBuffer(full, { elevated: 100, high: 1000 });
    const values = Array.from({ length: thin.count }, (_, k) => thin.data[k * STRIDE + 2]!);
    expect(values.filter((v) => v >= 100)).toHaveLength(n / 100);
    expect(values.length).toBeLessThan(THIN_BUDGET + n / 100 + 10);
    for (let k = 1; k < values.length; ++k) expect(values[k]!).toBeGreaterThanOrEqual(values[k - 1]!);
  });
});

describe("orderByValue", () => {
  it("orders values as drawn ascending, equal ones in their order, negatives and infinities included", () => {
    const values = [3, -1, 0, 2.5, -1e30, Infinity, 3, -0.5, -Infinity, 1e-30, 2.5, 1e30, -1, 70000.5, 65536, 1e-50];
    const order = Array.from(orderByValue(new Float32Array(values)));
    const drawn = values.map((v) => Math.fround(v));
    const expected = drawn.map((v, k) => [v, k] as const).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map(([, k]) => k);
    expect(order).toEqual(expected);
    expect(Array.from(orderByValue(new Float32Array([])))).toEqual([]);
  });
});
