import { describe, expect, it } from "vitest";
import { makeAnalysis, makeFlight, makeFlightView, makePoint, makeSurvey } from "../platform/fixtures";
import { circlePolygon, flightBounds } from "./geometry";

describe("circlePolygon", () => {
  it.each([0, 60])("closes a ring of n + 1 vertices of the radius at latitude %i", (lat) => {
    const ring = circlePolygon(lat, 37, 1000, 48);
    expect(ring).toHaveLength(49);
    expect(ring[48]).toEqual(ring[0]);
    // East of the centre by r / (111195 · cos lat) degrees, north by r / 111195.
    expect(ring[0]![0] - 37).toBeCloseTo(1000 / (111195 * Math.cos((lat * Math.PI) / 180)), 12);
    expect(ring[0]![1]).toBeCloseTo(lat, 12);
    expect(ring[12]![1] - lat).toBeCloseTo(1000 / 111195, 12);
    expect(ring[12]![0]).toBeCloseTo(37, 12);
  });

  it("takes 48 segments unless told", () => {
    expect(circlePolygon(55, 37, 5)).toHaveLength(49);
    expect(circlePolygon(55, 37, 5, 96)).toHaveLength(97);
  });
});

describe("flightBounds", () => {
  const analysis = makeAnalysis(makeSurvey({ flights: [makeFlight("a.blv"), makeFlight("b.blv")] }));
  analysis.flights[1] = makeFlightView("b.blv", [
    makePoint(1, { lon: 30, lat: 50, q: "no_reflection" }),
    makePoint(2, { lon: 31, lat: 49 }),
  ]);
  analysis.flights.push(makeFlightView("c.blv", []));

  it("gives the survey's bounds for all flights, an empty flight and a missing one", () => {
    expect(flightBounds(analysis, null)).toEqual(analysis.bounds);
    expect(flightBounds(analysis, 2)).toEqual(analysis.bounds);
    expect(flightBounds(analysis, 7)).toEqual(analysis.bounds);
    expect(flightBounds({ ...analysis, bounds: null }, null)).toBeNull();
  });

  it("boxes every reading of a flight, valid or not", () => {
    expect(flightBounds(analysis, 1)).toEqual([30, 49, 31, 50]);
  });
});
