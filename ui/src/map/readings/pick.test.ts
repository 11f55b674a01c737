import { describe, expect, it } from "vitest";
import { makeAnalysis, makeFlight, makeFlightView, makePoint, makeSurvey } from "../../platform/fixtures";
import type { Point } from "../../records";
import { buildReadingBuffers } from "./buffers";
import { ReadingPicker, type PickFilter } from "./pick";

const LON = 37.6;
const LAT = 55.75;

/** The place dx, dy screen pixels from (LON, LAT) at a zoom (y grows southwards). */
function px(dx: number, dy: number, zoom: number): { lon: number; lat: number } {
  const world = 512 * 2 ** zoom;
  const y0 = (180 - (180 / Math.PI) * Math.log(Math.tan(Math.PI / 4 + (LAT * Math.PI) / 360))) / 360;
  const y = y0 + dy / world;
  const lat = (360 / Math.PI) * Math.atan(Math.exp(((180 - y * 360) * Math.PI) / 180)) - 90;
  return { lon: LON + (dx / world) * 360, lat };
}

function picker(...flights: Point[][]) {
  const analysis = makeAnalysis(makeSurvey({ flights: flights.map((_, k) => makeFlight(`f${k}.blv`)) }));
  analysis.flights = flights.map((points, k) => makeFlightView(`f${k}.blv`, points));
  return new ReadingPicker(buildReadingBuffers(analysis));
}

const at = (seq: number, dx: number, dy: number, zoom: number, over: Partial<Point> = {}) =>
  makePoint(seq, { ...px(dx, dy, zoom), ...over });

const ALL: PickFilter = { valid: true, invalid: true, flight: null };
const under = (p: ReadingPicker, dx: number, dy: number, zoom: number, filter = ALL) => {
  const where = px(dx, dy, zoom);
  const hit = p.under(where.lon, where.lat, zoom, filter);
  return hit && { layer: hit.layer, f: hit.properties.f, i: hit.properties.i };
};

describe("the reading under the pointer", () => {
  it("is the one drawn last among equal places: the strongest, valid over invalid", () => {
    const p = picker([
      at(1, 0, 0, 16, { v: 900 }),
      at(2, 0, 0, 16, { v: 50 }),
      at(3, 0, 0, 16, { v: 50 }),
      at(4, 0, 0, 16, { v: 99999, q: "weak_signal" }),
    ]);
    expect(under(p, 0, 0, 16)).toEqual({ layer: "valid", f: 0, i: 0 });
    // Equal values: the later reading is drawn over the earlier.
    const q = picker([at(1, 0, 0, 16, { v: 50 }), at(2, 0, 0, 16, { v: 50 })]);
    expect(under(q, 0, 0, 16)).toEqual({ layer: "valid", f: 0, i: 1 });
    expect(under(p, 0, 0, 16, { valid: false, invalid: true, flight: null })).toEqual({ layer: "invalid", f: 0, i: 3 });
  });

  // Valid radius 2.5 at zoom 12 → 6 at 19; the white ring 0 at 12 → 0.8 from 16; a slant
  // reading's ring 1.2 → 1.8; invalid 1.5 → 3.5 without a ring.
  it.each<[string, number, Partial<Point>, number, boolean]>([
    ["at zoom 12 within 2.5 px", 12, {}, 2.4, true],
    ["at zoom 12 beyond 2.5 px", 12, {}, 2.6, false],
    ["at zoom 19 within radius and ring (6.8 px)", 19, {}, 6.7, true],
    ["at zoom 19 past the ring", 19, {}, 6.9, false],
    ["a slant reading at zoom 16 inside its 1.8 px ring (6.3 px)", 16, { o: 20 }, 6.2, true],
    ["a slant reading at zoom 16 past its ring", 16, { o: 20 }, 6.4, false],
    ["an invalid reading at zoom 19 within 3.5 px", 19, { q: "too_far" }, 3.4, true],
    ["an invalid reading at zoom 19 beyond 3.5 px", 19, { q: "too_far" }, 3.6, false],
  ])("%s", (_, zoom, over, distance, hit) => {
    const p = picker([at(1, 0, 0, zoom, over)]);
    expect(under(p, distance, 0, zoom) !== null).toBe(hit);
  });

  it("gives none for hidden readings and for other flights", () => {
    const p = picker([at(1, 0, 0, 16, { q: "weak_signal" })], [at(1, 0, 0, 16)]);
    expect(under(p, 0, 0, 16, { valid: true, invalid: false, flight: 0 })).toBeNull();
    expect(under(p, 0, 0, 16, { valid: true, invalid: true, flight: 0 })).toEqual({ layer: "invalid", f: 0, i: 0 });
    expect(under(p, 0, 0, 16, { valid: false, invalid: false, flight: null })).toBeNull();
    expect(under(p, 0, 0, 16, { valid: true, invalid: false, flight: 1 })).toEqual({ layer: "valid", f: 1, i: 0 });
  });

  it("finds readings on both sides of the antimeridian", () => {
    const p = picker([makePoint(1, { lon: 179.99999, lat: 60 }), makePoint(2, { lon: -179.99999, lat: 60 })]);
    expect(p.under(179.99999, 60, 18, ALL)?.properties.i).toBe(0);
    expect(p.under(-179.99999, 60, 18, ALL)?.properties.i).toBe(1);
    // Seen across the line, west of -180 on the map's next copy of the world.
    expect(p.under(180.00001, 60, 18, ALL)?.properties.i).toBe(1);
  });
});

describe("the heat-mode pick", () => {
  const nearest = (p: ReadingPicker, flight: number | null = null) => {
    const where = px(0, 0, 16);
    return p.nearest(where.lon, where.lat, 16, flight);
  };

  it("takes a reading 19.9 px away and none at 20 px", () => {
    expect(nearest(picker([at(1, 19.9, 0, 16)]))).toEqual({ flight: 0, index: 0 });
    expect(nearest(picker([at(1, 20.01, 0, 16)]))).toBeNull();
  });

  it("gives a tie in distance to the higher value, a full tie to the first met", () => {
    const p = picker([at(1, 5, 0, 16, { v: 10 }), at(2, -5, 0, 16, { v: 90 })], [at(1, 0, 5, 16, { v: 90 })]);
    const tie = nearest(p);
    expect(tie).toEqual({ flight: 0, index: 1 });
    expect(nearest(p, 1)).toEqual({ flight: 1, index: 0 });
    const same = picker([at(1, 3, 0, 16, { v: 40 })], [at(1, 3, 0, 16, { v: 40 })]);
    expect(nearest(same)).toEqual({ flight: 0, index: 0 });
  });

  it("skips readings that are not ok; slant ones, out of the heat, count", () => {
    expect(nearest(picker([at(1, 1, 0, 16, { q: "too_far" }), at(2, 3, 0, 16, { o: 40 })]))).toEqual({ flight: 0, index: 1 });
  });

  it("finds over many readings what a scan of all of them finds", () => {
    const points = Array.from({ length: 5000 }, (_, k) => at(k + 1, ((k * 7919) % 400) - 200, ((k * 104729) % 300) - 150, 16, { v: k % 13 }));
    const p = picker(points);
    let best: number | null = null;
    let bestD = 400;
    points.forEach((q, k) => {
      const dx = ((k * 7919) % 400) - 200;
      const dy = ((k * 104729) % 300) - 150;
      const d = dx * dx + dy * dy;
      if (d < bestD || (best !== null && d === bestD && q.v > points[best]!.v)) {
        best = k;
        bestD = d;
      }
    });
    expect(nearest(p)).toEqual(best === null ? null : { flight: 0, index: best });
  });
});
