export { OfflineMapsDialog } from "./OfflineMapsDialog";
export { RegionRow, downloadPercent, type RegionRowProps } from "./RegionRow";
export { FEDERAL_DISTRICTS, coveredByInstalled, formatSize, listRegions, type RegionGroup, type RegionList } from "./regions";
export { cachedMapsState, publishMapsState, resetMapsCache, useMaps, type UseMaps } from "./useMaps";
