// warm.ts: the survey map made while its analysis is still being computed. Making a map and
// loading its style holds the page's thread for half a second or so; the analysis screen asks
// for a warm map when it starts waiting for an analysis, and the survey map takes it over when
// the analysis arrives instead of making one then. The warm map is new for that opening and
// sits out of sight until then; one is kept at most, and dropped when nobody takes it.
import type { Map as MapLibreMap } from "maplibre-gl";

export interface WarmMap {
  map: MapLibreMap;
  /** The map's own container, moved into the survey map's box when taken. */
  holder: HTMLDivElement;
  styleLoaded: boolean;
  loaded: boolean;
}

let warm: WarmMap | null = null;

/**
 * Makes a map with `make` in a container of the given size out of sight, unless one waits
 * already. Returns what drops it again if it has not been taken by then.
 */
export function warmUp(make: (container: HTMLDivElement) => MapLibreMap, width: number, height: number): () => void {
  if (!warm) {
    const holder = document.createElement("div");
    // Inline: the map library gives its container the class maplibregl-map, whose position:
    // relative would otherwise win, here and in the box it moves to.
    Object.assign(holder.style, {
      position: "fixed",
      left: "-20000px",
      top: "0",
      width: `${Math.max(1, width)}px`,
      height: `${Math.max(1, height)}px`,
      visibility: "hidden",
    });
    document.body.appendChild(holder);
    const map = make(holder);
    const made: WarmMap = { map, holder, styleLoaded: false, loaded: false };
    map.once("style.load", () => {
      made.styleLoaded = true;
    });
    map.once("load", () => {
      made.loaded = true;
    });
    warm = made;
  }
  const mine = warm;
  return () => {
    if (warm === mine) dropWarmMap();
  };
}

/** The waiting map, moved into `box` to fill it, or null when there is none. */
export function takeWarmMap(box: HTMLElement): WarmMap | null {
  const taken = warm;
  warm = null;
  if (!taken) return null;
  Object.assign(taken.holder.style, { position: "absolute", left: "0", top: "0", width: "100%", height: "100%", visibility: "" });
  box.appendChild(taken.holder);
  taken.map.resize();
  return taken;
}

export function dropWarmMap(): void {
  const dropped = warm;
  warm = null;
  if (!dropped) return;
  dropped.map.remove();
  dropped.holder.remove();
}
