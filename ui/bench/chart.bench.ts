// The concentration chart of a 50 000-reading flight: the first draw (goal ≤ 100 ms) and a hover
// update (goal ≤ 8 ms), rendered by React into jsdom.
import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { fireEvent } from "@testing-library/react";
import { bench, describe } from "vitest";
import { ConcentrationChart } from "../src/chart/ConcentrationChart";
import { buildDots, scaleG } from "../src/chart/chartMath";
import { bigAnalysis } from "./survey";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const flight = bigAnalysis(50_000, 1).flights[0]!;
const levels = { elevated: 100, high: 1000 };
const span = [flight.points[0]!.t, flight.points.at(-1)!.t] as const;

function mount(): { root: Root; host: HTMLElement } {
  const host = document.createElement("div");
  document.body.appendChild(host);
  const root = createRoot(host);
  act(() =>
    root.render(
      createElement(ConcentrationChart, { flight, levels, tz: 180, selectedIndex: null, onSelect: () => {}, width: 1200 }),
    ),
  );
  return { root, host };
}

describe("concentration chart, 50 000 readings", () => {
  bench(
    "dots as paths",
    () => {
      buildDots(flight.points, levels, span, 1136, scaleG(flight.points, levels));
    },
    { iterations: 20, warmupIterations: 3 },
  );

  bench(
    "first draw",
    () => {
      const { root, host } = mount();
      act(() => root.unmount());
      host.remove();
    },
    { iterations: 10, warmupIterations: 2 },
  );

  let mounted: { root: Root; host: HTMLElement } | null = null;
  let x = 60;
  bench(
    "hover update",
    () => {
      const svg = mounted!.host.querySelector("svg")!;
      x = x >= 1100 ? 60 : x + 7;
      act(() => void fireEvent.mouseMove(svg, { clientX: x }));
    },
    {
      iterations: 200,
      warmupIterations: 10,
      setup: () => {
        mounted = mount();
      },
      teardown: () => {
        act(() => mounted!.root.unmount());
        mounted!.host.remove();
      },
    },
  );
});
