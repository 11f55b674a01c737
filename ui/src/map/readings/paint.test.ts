import { describe, expect, it } from "vitest";
import { LEVEL_COLOURS, levelColour } from "../../format";
import type { Levels } from "../../records";
import { heatColourRamp, heatWeight, levelStops, parseColour, ramp, stepColour, validStroke } from "./paint";

describe("zoom ramps", () => {
  it.each<[number, number]>([
    [10, 2.5],
    [12, 2.5],
    [15.5, 4.25],
    [19, 6],
    [22, 6],
  ])("the valid radius at zoom %f is %f", (zoom, radius) => {
    expect(ramp(zoom, 12, 2.5, 19, 6)).toBeCloseTo(radius, 10);
  });

  it("grows the white ring from nothing at 12 to 0.8 at 16, and a slant ring from 1.2 to 1.8", () => {
    expect([validStroke(12, false), validStroke(14, false), validStroke(18, false)]).toEqual([0, 0.4, 0.8]);
    expect(validStroke(14, true)).toBeCloseTo(1.5, 10);
  });

  it("weighs the heat over log10(1 + v)", () => {
    expect(heatWeight(0)).toBe(0);
    expect(heatWeight(-5)).toBe(0);
    expect(heatWeight(99)).toBeCloseTo(0.15, 10);
    expect(heatWeight(999)).toBeCloseTo(0.5, 10);
    expect(heatWeight(1e6)).toBe(1);
  });
});

describe("level colours", () => {
  const hex = (colour: string) => parseColour(colour).join(",");
  it.each<[string, Levels]>([
    ["ascending", { elevated: 100, high: 1000 }],
    ["equal", { elevated: 1000, high: 1000 }],
    ["reversed", { elevated: 2000, high: 1000 }],
    ["elevated above extreme", { elevated: 9000, high: 1000 }],
    ["zero high", { elevated: 100, high: 0 }],
    ["negative high", { elevated: 100, high: -1 }],
  ])("with %s thresholds give the colour the lists and the chart show", (_, levels) => {
    const step = levelStops(levels);
    for (let k = 1; k < 3; ++k) expect(step.stops[k]!).toBeGreaterThanOrEqual(step.stops[k - 1]!);
    for (const v of [-10, -5, 0, 1, 99, 100, 999, 1000, 1999, 2000, 4999, 5000, 9000, 1e6]) {
      expect(stepColour(v, step).join(","), `v = ${v}`).toBe(hex(levelColour(v, levels)));
    }
  });

  it("gives the background colour for thresholds that are not numbers", () => {
    expect(stepColour(500, levelStops({ elevated: NaN, high: NaN })).join(",")).toBe(hex(LEVEL_COLOURS.background));
  });
});

describe("the heat colour ramp", () => {
  it("runs from transparent green through the level colours, premultiplied", () => {
    const texels = heatColourRamp();
    expect(Array.from(texels.slice(0, 4))).toEqual([0, 0, 0, 0]);
    // 0.2 of the density: the green at half opacity.
    const at = (t: number) => Array.from(texels.slice(Math.round(t * 255) * 4, Math.round(t * 255) * 4 + 4));
    expect(at(1)).toEqual([0x8e, 0x1b, 0x2b, 255]);
    const half = at(0.2);
    expect(half[3]).toBeGreaterThan(120);
    expect(half[3]).toBeLessThan(135);
    expect(half[1]).toBeLessThanOrEqual(half[3]!);
  });
});
