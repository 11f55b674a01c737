// worker.ts: MapLibre takes its worker from the embedded file, never from a guess of its own
// (it would look beside its script on an http origin; the page's origin is app://localhost).
// `?worker&url` bundles the worker with its shared code into one file of its own.
import { setWorkerUrl } from "maplibre-gl";
import workerUrl from "maplibre-gl/dist/maplibre-gl-worker.mjs?worker&url";

export const MAP_WORKER_URL: string = workerUrl;

/** Once, when the script loads and before any map exists. */
export function setEmbeddedMapWorker(): void {
  setWorkerUrl(workerUrl);
}
