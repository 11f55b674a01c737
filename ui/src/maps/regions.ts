// regions.ts: the pure side of the offline maps: sizes as the user reads them, whether a point
// lies on an installed region, and the catalogue grouped by federal district.
import type { CatalogRegion, InstalledRegion, MapsState } from "../records";

/** The order of the region groups; a district not listed comes before all of them. */
export const FEDERAL_DISTRICTS: ReadonlyArray<string> = [
  "Центральный",
  "Северо-Западный",
  "Южный",
  "Северо-Кавказский",
  "Приволжский",
  "Уральский",
  "Сибирский",
  "Дальневосточный",
];

const MEGABYTE = 1048576;

/** "0 МБ", "1024 МБ" (1023.5 MB: the test against 1024 comes before the rounding), "1.5 ГБ". */
export function formatSize(bytes: number): string {
  const megabytes = bytes / MEGABYTE;
  if (megabytes >= 1024) return `${(megabytes / 1024).toFixed(1)} ГБ`;
  return `${Math.round(megabytes)} МБ`;
}

/** Whether an installed region's box holds the point, its edges included. */
export function coveredByInstalled(state: MapsState | null | undefined, lon: number, lat: number): boolean {
  if (!state) return false;
  return state.installed.some(
    ({ bounds: [west, south, east, north] }) => lon >= west && lon <= east && lat >= south && lat <= north,
  );
}

export interface RegionGroup {
  district: string;
  regions: CatalogRegion[];
  /** How many of `regions` are installed. */
  installed: number;
  open: boolean;
}

export interface RegionList {
  groups: RegionGroup[];
  /** Installed regions the catalogue does not list: shown apart, never filtered. */
  others: InstalledRegion[];
  /** Bytes of every installed region. */
  totalInstalled: number;
}

/**
 * The dialog's list: regions whose lower-cased name holds the trimmed, lower-cased search, grouped
 * by district in catalogue order, the groups in FEDERAL_DISTRICTS order (stable, unknown first).
 * A group is open as the user toggled it, else while the search field holds text or the group
 * holds an installed region.
 */
export function listRegions(state: MapsState | null, search: string, toggled: ReadonlyMap<string, boolean>): RegionList {
  if (!state) return { groups: [], others: [], totalInstalled: 0 };
  const installedIds = new Set(state.installed.map((region) => region.id));
  const needle = search.trim().toLowerCase();
  const byDistrict = new Map<string, RegionGroup>();
  for (const region of state.catalog.regions) {
    if (needle !== "" && !region.name.toLowerCase().includes(needle)) continue;
    let group = byDistrict.get(region.district);
    if (!group) {
      group = { district: region.district, regions: [], installed: 0, open: false };
      byDistrict.set(region.district, group);
    }
    group.regions.push(region);
    if (installedIds.has(region.id)) group.installed += 1;
  }
  const groups = [...byDistrict.values()].sort(
    (a, b) => FEDERAL_DISTRICTS.indexOf(a.district) - FEDERAL_DISTRICTS.indexOf(b.district),
  );
  for (const group of groups) group.open = toggled.get(group.district) ?? (search !== "" || group.installed > 0);
  const catalogued = new Set(state.catalog.regions.map((region) => region.id));
  const others = state.installed.filter((region) => !catalogued.has(region.id));
  const totalInstalled = state.installed.reduce((sum, region) => sum + region.size, 0);
  return { groups, others, totalInstalled };
}
