// The data screen of a survey of 50 flights (goal: the flights table under 50 ms): the whole
// screen rendered from nothing with the analysis held, and the table filled in when the analysis
// arrives (every row's "…" turns into figures). Rendering is synchronous inside act.
import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { bench, describe } from "vitest";
import { setPlatform } from "../src/platform";
import { createFakePlatform } from "../src/platform/fake";
import { makeAnalysis, makeFlight, makePrefs, makeSurvey } from "../src/platform/fixtures";
import { DataScreen } from "../src/screens/data/DataScreen";
import { appStore } from "../src/state/store";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const survey = makeSurvey({
  flights: Array.from({ length: 50 }, (_, i) => makeFlight(`20240307_${String(i).padStart(3, "0")}.csv`)),
  photos: Array.from({ length: 400 }, (_, i) => `IMG_${i}.jpg`),
});
const analysis = makeAnalysis(survey);
analysis.flights.forEach((flight, i) => {
  if (i % 5 === 0) flight.warnings = [`${flight.stored}: 3 строки не читаются`];
});

let host: HTMLElement;
let root: Root | null = null;

function setup() {
  setPlatform(createFakePlatform());
  appStore.set({ survey, objectId: survey.object_id, analysis, analyzing: false, prefs: makePrefs(), view: "data" });
  host = document.createElement("div");
  document.body.appendChild(host);
}

function teardown() {
  act(() => root?.unmount());
  root = null;
  host.remove();
}

function rows(): number {
  return host.querySelectorAll('[data-testid="flight-row"]').length;
}

describe("data screen, 50 flights", () => {
  bench(
    "render the screen with the flights table",
    () => {
      root = createRoot(host);
      act(() => root!.render(createElement(DataScreen)));
      if (rows() !== 50) throw new Error("table not shown");
      act(() => root!.unmount());
      root = null;
    },
    { iterations: 50, warmupIterations: 5, setup, teardown },
  );

  bench(
    "fill the table when the analysis arrives",
    () => {
      act(() => appStore.set({ analysis: null, analyzing: true }));
      act(() => appStore.set({ analysis, analyzing: false }));
      if (host.textContent!.includes("…")) throw new Error("figures not shown");
    },
    {
      iterations: 50,
      warmupIterations: 5,
      setup: () => {
        setup();
        root = createRoot(host);
        act(() => root!.render(createElement(DataScreen)));
      },
      teardown,
    },
  );
});
