// harness.tsx: the survey map over the stand-in base map in a plain browser. The fake platform
// answers the maps state; pmt tile addresses become the loopback server's /pmt/ paths. Beside
// the survey map a bare map of the same base style lets the runner query and hide label layers.
import { Map as MapLibreMap } from "maplibre-gl";
import { createRoot } from "react-dom/client";
import "./harness.css";
import { setPlatform } from "../src/platform";
import { createFakePlatform } from "../src/platform/fake";
import { schemeUrl } from "../src/platform/platform";
import { makeFlightView, makePoint } from "../src/platform/fixtures";
import { buildMapStyle } from "../src/map/style";
import { SurveyMap } from "../src/map/SurveyMap";
import { setEmbeddedMapWorker } from "../src/map/worker";
import type { MapApi } from "../src/map/mapApi";
import type { Point, SurveyAnalysis } from "../src/records";

const platform = createFakePlatform({
  handlers: {
    maps_state: () => ({
      catalog: { built: "2026-01-01", regions: [] },
      installed: [],
      downloading: [],
      has_overview: true,
      folder: "/tmp/maps",
    }),
  },
});
platform.fileSrc = (scheme, path) =>
  scheme === "pmt" ? `${window.location.origin}/pmt/${encodeURIComponent(path)}` : schemeUrl(scheme, path);
setPlatform(platform);
setEmbeddedMapWorker();

// A long survey flight east of Moscow, wide enough that the map opens below zoom 9 where the
// overview's labels and town icons are drawn.
const T = Date.UTC(2024, 2, 7, 7, 0, 0);
const points: Point[] = Array.from({ length: 400 }, (_, k) =>
  makePoint(k + 1, {
    t: T + k * 1000,
    lon: 37.2 + k * 0.006,
    lat: 55.5 + Math.sin(k / 25) * 0.25,
    v: k % 40 === 0 ? 6000 : k % 7 === 0 ? 400 : 30,
    q: k % 19 === 0 ? "weak_signal" : "ok",
    ...(k % 50 === 3 ? { o: 900 } : {}),
  }),
);
const analysis: SurveyAnalysis = {
  flights: [makeFlightView("flight.blv", points)],
  search: {
    hotspots: [40, 160, 280].map((k, n) => ({
      number: n + 1,
      lat: points[k]!.lat,
      lon: points[k]!.lon,
      peak_ppm_m: 6000,
      peak_time: new Date(points[k]!.t).toISOString(),
      peak_flight: 0,
      peak_seq: k + 1,
      points: 4,
      uncertainty_m: 3000,
      level: "high" as const,
      track_distance_m: null,
      located: "nadir" as const,
      slant_points: 0,
      views: 1,
    })),
    spikes: [{ flight: 0, lat: points[100]!.lat, lon: points[100]!.lon, ppm_m: 5000 }],
    rings: [{ flight: 0, seq: 204, time: "", lat: points[203]!.lat, lon: points[203]!.lon, radius_m: 4000, peak_ppm_m: 700, points: 2, level: "elevated" }],
  },
  photos: [],
  photos_unplaced: 0,
  tracks: [{ id: "t1", name: "Газопровод", source: "line.kml", lines: [[[37.1, 55.3], [39.7, 55.7]]], points: [] }],
  bounds: [37.2, 55.25, 39.6, 55.75],
};

const api: { current: MapApi | null } = { current: null };
const left: string[] = [];
declare global {
  interface Window {
    harness: { api: typeof api; plain: MapLibreMap; left: string[]; plainIdle: boolean };
  }
}

function Harness() {
  return (
    <div style={{ display: "flex", gap: 8, padding: 8 }}>
      <div style={{ position: "relative", width: 800, height: 560 }} data-testid="survey">
        <SurveyMap
          analysis={analysis}
          levels={{ elevated: 100, high: 1000 }}
          selected={{ flight: 0, index: 203 }}
          onSelect={() => {}}
          mode="points"
          showInvalid
          showPhotos={false}
          flight={null}
          onHotspot={() => {}}
          onPhoto={() => {}}
          apiRef={api}
          onLeave={(picture) => left.push(String(picture))}
        />
      </div>
      <div id="plain" style={{ position: "relative", width: 560, height: 560 }} data-testid="plain" />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<Harness />);

// The bare map waits for the page to lay out its box.
requestAnimationFrame(() => {
  const plain = new MapLibreMap({
    container: "plain",
    style: buildMapStyle(),
    center: [45, 56],
    zoom: 3.6,
    canvasContextAttributes: { preserveDrawingBuffer: true },
  });
  plain.on("error", () => {});
  window.harness = { api, plain, left, plainIdle: false };
  plain.once("idle", () => {
    window.harness.plainIdle = true;
  });
});
