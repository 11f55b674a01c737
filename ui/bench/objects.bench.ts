// The sites screen with 200 sites of 20 surveys each, over the in-memory platform, rendered the
// way the window does (no test `act`, React's own scheduler): the first screenful of cards, the
// whole list, and a keystroke in the search until the list shows its result. Vitest loads
// React's development build; `NODE_ENV=production npx vitest bench --run bench/objects.bench.ts`
// measures the production build the window runs (this file uses no test `act`, so both work).
import { bench, describe } from "vitest";
import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { setPlatform } from "../src/platform";
import { createFakePlatform } from "../src/platform/fake";
import { makeSite } from "../src/platform/fixtures";
import type { ObjectEntry } from "../src/records";
import { ObjectsScreen } from "../src/screens/objects/ObjectsScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;

const entries: ObjectEntry[] = Array.from({ length: 200 }, (_, i) => ({
  object: makeSite({ id: `o${i}`, name: `Объект ${i}`, location: `Район ${i % 17}`, owner: "ООО «Газ»" }),
  surveys: Array.from({ length: 20 }, (_, j) => ({
    id: `s${i}-${j}`,
    date: `2024-03-${String((j % 28) + 1).padStart(2, "0")}`,
    title: j % 3 ? `Обследование ${j}` : "",
    flights: j % 4,
    photos: j * 3,
  })),
}));

const tick = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

async function until(test: () => boolean) {
  for (let i = 0; i < 100000 && !test(); ++i) await tick();
  if (!test()) throw new Error("never shown");
}

let container: HTMLElement;
let root: Root | null = null;

// The cards are children of the screen's own box; counting them there keeps the polling cheap
// (a query over the whole tree would cost more than the work measured).
const cards = () => {
  let count = 0;
  for (const child of container.firstElementChild?.children ?? []) {
    if ((child as HTMLElement).dataset.testid && !(child as HTMLElement).hidden) count += 1;
  }
  return count;
};
const searchField = () => container.querySelector<HTMLInputElement>('input[placeholder="название, адрес"]')!;

function mount() {
  setPlatform(createFakePlatform({ handlers: { objects_list: () => entries, tracks_list: () => [] } }));
  container = document.createElement("div");
  document.body.append(container);
  root = createRoot(container);
  root.render(createElement(ObjectsScreen));
}

function unmount() {
  root?.unmount();
  root = null;
  container.remove();
}

// React's controlled input: set the value through the prototype's setter, then the input event.
function type(text: string) {
  const input = searchField();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

describe("ObjectsScreen, 200 sites × 20 surveys", () => {
  bench(
    "first screenful of cards",
    async () => {
      mount();
      await until(() => cards() > 0);
      unmount();
    },
    { iterations: 20, warmupIterations: 3 },
  );

  bench(
    "all 200 cards (background)",
    async () => {
      mount();
      await until(() => cards() === 200);
      unmount();
    },
    { iterations: 5, warmupIterations: 1 },
  );

  // tinybench times whole iterations and has no per-iteration hook here, so an iteration is a
  // narrowing keystroke and the widening one that puts the list back; the narrowing part alone
  // is timed in the iteration too and printed after the run.
  const narrowing: number[] = [];
  bench(
    "keystroke pair: 200 → 1 card, then 1 → 200 (each until the list shows it)",
    async () => {
      const start = performance.now();
      type("объект 199");
      await until(() => cards() === 1);
      narrowing.push(performance.now() - start);
      type("");
      await until(() => cards() === 200);
    },
    {
      iterations: 8,
      warmupIterations: 1,
      setup: async () => {
        mount();
        await until(() => cards() === 200);
      },
      teardown: (_task, mode) => {
        unmount();
        if (mode === "run") {
          const sorted = [...narrowing].sort((a, b) => a - b);
          const median = sorted[Math.floor(sorted.length / 2)] ?? NaN;
          console.log(`narrowing keystroke 200 → 1 until shown: median ${median.toFixed(1)} ms, max ${sorted.at(-1)?.toFixed(1)} ms`);
        }
        narrowing.length = 0;
      },
    },
  );
});
