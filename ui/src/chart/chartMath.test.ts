import { describe, expect, it } from "vitest";
import { makePoint } from "../platform/fixtures";
import {
  buildDots,
  clampWindow,
  flightSpan,
  indexRange,
  MIN_WINDOW_MS,
  nearestIndex,
  readoutLeft,
  readoutText,
  scaleG,
  tickLabel,
  ticks,
  yOf,
  zoomWindow,
  type TimeWindow,
} from "./chartMath";

const levels = { elevated: 100, high: 1000 };
const at = (t: number, over = {}) => makePoint(1, { t, ...over });

describe("the window", () => {
  const span: TimeWindow = [0, 100000];

  it.each<[string, number, number, TimeWindow | null]>([
    ["a window inside", 10000, 40000, [10000, 40000]],
    ["below 20 s grows to 20 s", 10000, 15000, [10000, 30000]],
    ["before the start moves in", -5000, 25000, [0, 30000]],
    ["past the end moves back", 90000, 120000, [70000, 100000]],
    ["the whole span is no window", 0, 100000, null],
    ["more than the span is no window", -1, 200000, null],
  ])("%s", (_, a, b, want) => {
    expect(clampWindow(a, b, span)).toEqual(want);
  });

  it("cannot zoom a flight of 15 s: 20 s is longer than its span", () => {
    expect(zoomWindow([0, 15000], [0, 15000], 0.5)).toBeNull();
  });

  it("stops zooming in at 20 s and returns to the whole flight when zoomed out to the span", () => {
    let window: TimeWindow = span;
    for (let k = 0; k < 10; ++k) window = zoomWindow(window, span, 0.5) ?? span;
    expect(window[1] - window[0]).toBe(MIN_WINDOW_MS);
    let out: TimeWindow | null = window;
    let steps = 0;
    while (out && steps < 10) {
      out = zoomWindow(out, span, 2);
      steps += 1;
    }
    expect(out).toBeNull();
    expect(steps).toBe(3);
  });

  it("keeps the anchor where it was on screen", () => {
    const before: TimeWindow = [20000, 80000];
    const anchor = 30000;
    const after = zoomWindow(before, span, 0.8, anchor)!;
    const frac = (t: number, w: TimeWindow) => (t - w[0]) / (w[1] - w[0]);
    expect(frac(anchor, after)).toBeCloseTo(frac(anchor, before), 12);
    expect(after[1] - after[0]).toBeCloseTo(48000, 6);
  });

  it("spans [0, 1] without readings", () => {
    expect(flightSpan([])).toEqual([0, 1]);
  });
});

describe("nearestIndex", () => {
  const points = [at(0), at(1000), at(3000), at(3001)];
  it.each<[number, number]>([
    [-50, 0],
    [400, 0],
    [500, 0], // a tie goes to the earlier reading
    [501, 1],
    [2000, 1],
    [2001, 2],
    [9999, 3],
  ])("at %i is reading %i", (target, index) => {
    expect(nearestIndex(points, target)).toBe(index);
  });
  it("is none without readings", () => {
    expect(nearestIndex([], 5)).toBeNull();
  });
  it("finds the window's readings by binary search", () => {
    expect(indexRange(points, [1000, 3000])).toEqual([1, 3]);
    expect(indexRange(points, [3002, 5000])).toEqual([4, 4]);
  });
});

describe("the scale", () => {
  it("tops at 2 × high: ticks 0, 10, 100 and 1к; a reliable 50 000 adds 10к", () => {
    const G = scaleG([at(0, { v: 1500 }), at(1, { v: 90000, q: "weak_signal" })], levels);
    expect(G).toBeCloseTo(Math.log10(2001), 12);
    expect(ticks(G)).toEqual([0, 10, 100, 1000]);
    const G2 = scaleG([at(0, { v: 50000 })], levels);
    expect(ticks(G2)).toEqual([0, 10, 100, 1000, 10000]);
    expect(ticks(G2).map(tickLabel)).toEqual(["0", "10", "100", "1к", "10к"]);
    expect(tickLabel(100000)).toBe("100к");
  });

  it("draws 0 and below on the plot's bottom edge", () => {
    const G = Math.log10(2001);
    expect(yOf(0, G)).toBe(168);
    expect(yOf(-5, G)).toBe(168);
    expect(yOf(2000, G)).toBeCloseTo(10, 9);
  });

  it("draws the grid only when the scale has no height", () => {
    const flat = { elevated: 0, high: 0 };
    const points = [at(0, { v: 0 }), at(1000, { v: -3 })];
    const G = scaleG(points, flat);
    expect(G).toBe(0);
    expect(ticks(G)).toEqual([0]);
    expect(yOf(5, G)).toBe(168);
    expect(buildDots(points, flat, [0, 1000], 700, G)).toEqual([]);
  });
});

describe("buildDots", () => {
  it("draws one path per class, weaker first, skipping repeated pixels", () => {
    const points = [
      at(0, { v: 5000 }),
      at(1, { v: 50 }),
      at(2, { v: 50 }), // the same pixel as the one before
      at(500, { v: 300, q: "too_far" }),
      at(700, { v: 300 }),
      at(900, { v: 1200 }),
    ];
    const G = scaleG(points, levels);
    const dots = buildDots(points, levels, [0, 1000], 700, G);
    expect(dots.map((d) => [d.key, d.opacity])).toEqual([
      ["invalid", 1],
      ["weak-#2E9E6A", 0.55],
      ["strong-#E8A33A", 1],
      ["strong-#D64545", 1],
      ["strong-#8E1B2B", 1],
    ]);
    const count = (d: string) => d.split("M").length - 1;
    expect(count(dots[1]!.d)).toBe(1);
    expect(dots[2]!.d).toContain("a1.9 1.9");
    expect(dots[1]!.d).toContain("a1.3 1.3");
  });

  it("draws only the readings of the window", () => {
    const points = Array.from({ length: 100 }, (_, k) => at(k * 1000, { v: 200 }));
    const dots = buildDots(points, levels, [10000, 30000], 700, scaleG(points, levels));
    expect(dots[0]!.d.split("M").length - 1).toBe(21);
  });
});

describe("the readout", () => {
  it("reads time, value, signal and range", () => {
    const p = at(Date.UTC(2024, 2, 7, 7, 0, 5), { v: 120, s: 812.6, r: 31.5 });
    expect(readoutText(p, 180)).toBe("10:00:05 · 120 ppm·m · сигнал 813 · 31.5 м");
    expect(readoutText({ ...p, q: "weak_signal", s: null, r: null }, 180)).toBe("10:00:05 · недостоверно (120 ppm·m)");
  });

  it("stays 190 px clear of the right edge and inside the plot on the left", () => {
    expect(readoutLeft(780, 800)).toBe(610);
    expect(readoutLeft(10, 800)).toBe(52);
    expect(readoutLeft(300, 800)).toBe(308);
  });
});
