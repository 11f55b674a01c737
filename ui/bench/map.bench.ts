// The survey map over a day of flights: the typed arrays the reading layer draws, built once per
// analysis, the pointer's grid over them, and one hover and one heat-mode click through it.
import { bench, describe } from "vitest";
import { buildFeatures } from "../src/map/features";
import { buildReadingBuffers, ReadingPicker } from "../src/map/readings";
import { bigAnalysis } from "./survey";

const analysis = bigAnalysis(1_000_000);
const buffers = buildReadingBuffers(analysis);
const picker = new ReadingPicker(buffers);
const some = analysis.flights[0]!.points[5000]!;
picker.under(some.lon, some.lat, 17, { valid: true, invalid: true, flight: null });

describe("survey map, 1 000 000 readings", () => {
  bench("reading buffers", () => void buildReadingBuffers(analysis), { iterations: 5, warmupIterations: 1 });
  bench("pointer grid", () => void new ReadingPicker(buffers).under(0, 0, 17, { valid: true, invalid: true, flight: null }), {
    iterations: 5,
    warmupIterations: 1,
  });
  bench("the other sources (tracks and marks)", () => void buildFeatures(analysis), { iterations: 5, warmupIterations: 1 });
  bench("reading under the pointer at zoom 17", () => void picker.under(some.lon, some.lat, 17, { valid: true, invalid: true, flight: null }));
  bench("heat-mode click at zoom 15", () => void picker.nearest(some.lon, some.lat, 15, null));
});
