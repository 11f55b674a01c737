// Every test starts from a fresh DOM, a fresh store and the in-memory platform with no handlers;
// a test installs its own (setPlatform(createFakePlatform({ handlers: … }))).
import { afterEach, beforeEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { setPlatform } from "./src/platform";
import { createFakePlatform } from "./src/platform/fake";
import { resetAppStore } from "./src/state/store";
import { resetMapsCache } from "./src/maps/useMaps";
import { dropWarmMap } from "./src/map/warm";

// findBy…/waitFor give up after one second by default; a loaded CI machine can take longer
// to render a screen, and a slow pass is not a failure.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  setPlatform(createFakePlatform());
  resetAppStore();
  // The maps state is shared page-wide; each test starts without one.
  resetMapsCache();
  // A map made out of sight for an analysis that a test left waiting.
  dropWarmMap();
});

afterEach(() => {
  cleanup();
});
