// Every test starts from a fresh DOM, a fresh store and the in-memory platform with no handlers;
// a test installs its own (setPlatform(createFakePlatform({ handlers: … }))).
import { afterEach, beforeEach } from "vitest";
import { cleanup } from "@testing-library/react";
import { setPlatform } from "./src/platform";
import { createFakePlatform } from "./src/platform/fake";
import { resetAppStore } from "./src/state/store";
import { resetMapsCache } from "./src/maps/useMaps";

beforeEach(() => {
  setPlatform(createFakePlatform());
  resetAppStore();
  // The maps state is shared page-wide; each test starts without one.
  resetMapsCache();
});

afterEach(() => {
  cleanup();
});
