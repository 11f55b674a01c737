// The regions dialog with the 86 regions of the built-in catalogue, every group open and three
// downloads running: one "maps:progress" event, as they arrive 20 times a second, until the
// row's bar has moved.
import { bench, describe } from "vitest";
import { createElement } from "react";
import { act, cleanup, render } from "@testing-library/react";
import { setPlatform } from "../src/platform";
import { createFakePlatform, type FakePlatform } from "../src/platform/fake";
import { OfflineMapsDialog } from "../src/maps/OfflineMapsDialog";
import { makeFullCatalog, makeInstalled, makeMapsState } from "../src/maps/testing";
import { resetMapsCache } from "../src/maps/useMaps";

const regions = makeFullCatalog();
// One installed region in each district keeps every group open.
const state = makeMapsState({
  catalog: { built: "2026-09-24", regions },
  installed: regions.slice(0, 8).map((r) => makeInstalled(r.id, { size: r.size })),
  downloading: ["r20", "r41", "r62"],
});

let fake: FakePlatform;
let container: HTMLElement;
let received = 0;

describe("OfflineMapsDialog, 86 regions", () => {
  bench(
    "one progress event of three running downloads",
    () => {
      received += 65536;
      const id = ["r20", "r41", "r62"][received % 3]!;
      act(() => {
        fake.emit("maps:progress", { id, received: received % 1e8, total: 1e8 });
      });
    },
    {
      iterations: 200,
      warmupIterations: 20,
      setup: async () => {
        resetMapsCache();
        fake = createFakePlatform({ handlers: { maps_state: () => state } });
        setPlatform(fake);
        container = render(createElement(OfflineMapsDialog, { onClose: () => {} })).container;
        await act(async () => {});
        if (document.querySelectorAll("[data-testid^=region-]").length !== 86) throw new Error("rows missing");
        void container;
      },
      teardown: () => cleanup(),
    },
  );

  bench(
    "open the dialog until all 86 rows show",
    async () => {
      resetMapsCache();
      setPlatform(createFakePlatform({ handlers: { maps_state: () => state } }));
      render(createElement(OfflineMapsDialog, { onClose: () => {} }));
      await act(async () => {});
      cleanup();
    },
    { iterations: 20, warmupIterations: 3 },
  );
});
