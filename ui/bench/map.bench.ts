// The survey map's features of 200 000 readings, built once per analysis (the goal: ≤ 300 ms),
// and a heat-mode click's scan over them.
import { bench, describe } from "vitest";
import { buildFeatures } from "../src/map/features";
import { heatPick } from "../src/map/interaction";
import { bigAnalysis } from "./survey";

const analysis = bigAnalysis(200_000);
const project = (lon: number, lat: number) => ({ x: (lon - 37.61) * 1e5, y: (55.8 - lat) * 1e5 });

describe("survey map", () => {
  bench(
    "buildFeatures, 200 000 readings",
    () => {
      const f = buildFeatures(analysis);
      if (f.valid.features.length === 0) throw new Error("no features");
    },
    { iterations: 10, warmupIterations: 2 },
  );

  bench(
    "heat-mode click scan, 200 000 readings",
    () => {
      const box = { west: 37.6199, east: 37.6205, south: 55.7501, north: 55.7505 };
      heatPick(analysis, null, { x: 1000, y: 4970 }, box, project);
    },
    { iterations: 50, warmupIterations: 5 },
  );
});
