// testing.ts: maps states for tests and benches, shaped like the map commands' answers.
import type { CatalogRegion, InstalledRegion, MapsState } from "../records";
import { FEDERAL_DISTRICTS } from "./regions";

export function makeRegion(id: string, over: Partial<CatalogRegion> = {}): CatalogRegion {
  return {
    id,
    name: `Регион ${id}`,
    district: "Центральный",
    file: `${id}.pmtiles`,
    size: 50 * 1048576,
    sha256: "0".repeat(64),
    bounds: [30, 50, 40, 60],
    ...over,
  };
}

export function makeInstalled(id: string, over: Partial<InstalledRegion> = {}): InstalledRegion {
  return { id, size: 50 * 1048576, bounds: [30, 50, 40, 60], max_zoom: 14, ...over };
}

export function makeMapsState(over: Partial<MapsState> = {}): MapsState {
  return {
    catalog: { built: "2026-09-24", regions: [] },
    installed: [],
    downloading: [],
    has_overview: true,
    folder: "/home/user/.local/share/corvanti-olvix/maps",
    ...over,
  };
}

/** A catalogue the size of the built-in one: 86 regions over the eight districts. */
export function makeFullCatalog(): CatalogRegion[] {
  return Array.from({ length: 86 }, (_, i) =>
    makeRegion(`r${i}`, {
      name: `Субъект ${i}`,
      district: FEDERAL_DISTRICTS[i % FEDERAL_DISTRICTS.length]!,
      size: (i + 1) * 5_000_000,
    }),
  );
}
