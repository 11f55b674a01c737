// A selection change on the analysis screen of a 200 000-reading survey (goal ≤ 50 ms of script):
// the store's selection moves, the map's selection marks, the panel, the chart's cursor and the
// photo lookup follow. The map itself is the test stand-in (jsdom has no WebGL).
import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { bench, describe, vi } from "vitest";
import { instances } from "../src/map/fakeMapLibre";
import { setPlatform } from "../src/platform";
import { createFakePlatform } from "../src/platform/fake";
import { makePrefs, makeSurvey, makeFlight } from "../src/platform/fixtures";
import { makeMapsState } from "../src/maps/testing";
import { AnalysisScreen } from "../src/screens/analysis/AnalysisScreen";
import { select } from "../src/state/actions";
import { appStore } from "../src/state/store";
import { bigAnalysis } from "./survey";

vi.mock("maplibre-gl", () => import("../src/map/fakeMapLibre"));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const analysis = bigAnalysis(200_000);
let root: Root | null = null;
let k = 0;

function setup() {
  setPlatform(createFakePlatform({ handlers: { maps_state: () => makeMapsState() } }));
  const survey = makeSurvey({ flights: [0, 1, 2, 3].map((f) => makeFlight(`f${f}.blv`)) });
  appStore.set({ survey, objectId: survey.object_id, analysis, prefs: makePrefs(), view: "analysis", selected: null });
  const host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(createElement(AnalysisScreen, { mapApi: { current: null } })));
  act(() => instances.at(-1)!.fire("load"));
  // All flights on the map, so a selection of any flight is shown.
  const mapSelect = host.querySelector("select")!;
  act(() => {
    mapSelect.value = "all";
    mapSelect.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

const teardown = () => act(() => root!.unmount());

describe("analysis screen, 200 000 readings", () => {
  bench(
    "selection change within the chart's flight",
    () => {
      k += 1;
      act(() => select({ flight: 0, index: (k * 7919) % 50_000 }));
    },
    { iterations: 50, warmupIterations: 5, setup, teardown },
  );

  bench(
    "selection change to another flight (the chart redraws)",
    () => {
      k += 1;
      act(() => select({ flight: k % 4, index: (k * 7919) % 50_000 }));
    },
    { iterations: 50, warmupIterations: 5, setup, teardown },
  );
});
