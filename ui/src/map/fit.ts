// fit.ts: fitting the map to a box so that nothing of it lies under the missing-map banner.
// While the banner shows, the top padding takes in the banner's lower edge; and when a fit made
// without it brings the banner up (the fitted place has no detailed map), the same box is fitted
// again with it, unless the map was moved meanwhile.
import type { LngLatBoundsLike } from "maplibre-gl";
import type { Bounds } from "./geometry";

export const FIT_PADDING = 50;
export const FIT_MAX_ZOOM = 18;
export const FIT_DURATION_MS = 300;

export interface Padding {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

/** 50 px all round; at the top 50 px below the banner's lower edge while it shows. */
export function fitPadding(bannerBottom: number | null): Padding {
  return { top: FIT_PADDING + (bannerBottom ?? 0), right: FIT_PADDING, bottom: FIT_PADDING, left: FIT_PADDING };
}

/** The banner's lower edge in the map's box (its offset parent), or null while it is not shown. */
export function bannerBottom(banner: HTMLElement | null): number | null {
  return banner ? banner.offsetTop + banner.offsetHeight : null;
}

interface FittableMap {
  fitBounds(bounds: LngLatBoundsLike, options: { padding: Padding; maxZoom: number; duration: number }): unknown;
  on(event: "movestart", listener: () => void): unknown;
}

export interface BannerAwareFit {
  /** Fits the box with the banner's lower edge (null: no banner) in the padding. */
  fit(bounds: Bounds, bannerBottom: number | null, duration?: number): void;
  /** The banner has just come up with this lower edge. */
  bannerShown(bannerBottom: number): void;
}

/**
 * `initial` is the box the map was created on (its first fit, made without the banner), or null.
 * Any movement the fit did not start itself (the user's, a fly to a reading) ends the wait.
 */
export function bannerAwareFit(map: FittableMap, initial: Bounds | null): BannerAwareFit {
  let waiting: Bounds | null = initial;
  let fitting = false;
  map.on("movestart", () => {
    if (!fitting) waiting = null;
  });
  const fit = (bounds: Bounds, bottom: number | null, duration = FIT_DURATION_MS) => {
    waiting = bottom === null ? bounds : null;
    // The map library starts the move inside fitBounds: its movestart is this fit's own.
    fitting = true;
    try {
      map.fitBounds(bounds, { padding: fitPadding(bottom), maxZoom: FIT_MAX_ZOOM, duration });
    } finally {
      fitting = false;
    }
  };
  return {
    fit,
    bannerShown(bottom) {
      if (waiting) fit(waiting, bottom);
    },
  };
}
