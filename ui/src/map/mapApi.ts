// mapApi.ts: the handle the survey map fills while it exists; the analysis and act screens use it.
export interface MapApi {
  /** The map canvas as a JPEG data URL (quality 0.9), or null when the canvas cannot be read. */
  snapshot(): string | null;
  /** Flies there over 600 ms; zoom 18 unless given. */
  flyTo(lat: number, lon: number, zoom?: number): void;
}

/** Holds the live map's handle, null while no map is on screen. */
export interface MapApiRef {
  current: MapApi | null;
}
