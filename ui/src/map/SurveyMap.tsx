// SurveyMap.tsx: one survey's analysis over the offline base map. The map is made once per
// opening; the features once per analysis; the flight filter, the mode, the levels and the
// selection change filters, paint and the two selection sources only. Handlers read the latest
// properties through a ref, so that a property change never recreates the map.
import {
  Map as MapLibreMap,
  NavigationControl,
  ScaleControl,
  type GeoJSONSource,
  type MapGeoJSONFeature,
  type MapMouseEvent,
  type VectorTileSource,
} from "maplibre-gl";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { coveredByInstalled, OfflineMapsDialog, useMaps } from "../maps";
import type { Levels, Selection, SurveyAnalysis } from "../records";
import {
  buildFeatures,
  FLIGHT_FILTERED_LAYERS,
  flightFilter,
  heatFilter,
  selectionFeatures,
  trackPaint,
  validPaint,
} from "./features";
import { bannerAwareFit, bannerBottom, type BannerAwareFit } from "./fit";
import { flightBounds } from "./geometry";
import { heatPick, HEAT_PICK_PX, HOVER_LAYERS, hoverText, resolveClick, type PickedFeature } from "./interaction";
import { MARK_SOURCES, READING_SOURCES, SOURCE_IDS, surveyLayers } from "./layers";
import { MAP_LOCALE } from "./locale";
import type { MapApi, MapApiRef } from "./mapApi";
import { buildMapStyle } from "./style";

export type MapMode = "points" | "heat";

export interface SurveyMapProps {
  analysis: SurveyAnalysis;
  levels: Levels;
  selected: Selection | null;
  onSelect: (selection: Selection) => void;
  mode: MapMode;
  showInvalid: boolean;
  showPhotos: boolean;
  /** The flight filter; null shows all flights. */
  flight: number | null;
  onHotspot: (n: number) => void;
  onPhoto: (fileName: string) => void;
  apiRef: MapApiRef;
  /** Once, when the map closes: its picture as a JPEG data URL, or null. */
  onLeave: (picture: string | null) => void;
}

type SourceData = Parameters<GeoJSONSource["setData"]>[0];

const EMPTY = { type: "FeatureCollection", features: [] } as const;
const FALLBACK_CENTER: [number, number] = [37.6, 55.75];
const CLICK_LAYERS = ["hotspots", "photos", "valid", "invalid"];
const BANNER_MIN_ZOOM = 9;
/** The readings wait for the marks to be drawn no longer than this. */
export const READINGS_AT_LATEST_MS = 3000;

function canvasPicture(map: MapLibreMap): string | null {
  try {
    const url = map.getCanvas().toDataURL("image/jpeg", 0.9);
    return url.startsWith("data:image/jpeg") ? url : null;
  } catch {
    return null;
  }
}

function picked(feature: MapGeoJSONFeature): PickedFeature {
  const geometry = feature.geometry;
  return {
    layer: feature.layer.id,
    properties: (feature.properties ?? {}) as Record<string, unknown>,
    ...(geometry.type === "Point" ? { coordinates: geometry.coordinates as [number, number] } : {}),
  };
}

export function SurveyMap(props: SurveyMapProps) {
  const { analysis, levels, selected, mode, showInvalid, showPhotos, flight, apiRef } = props;
  const box = useRef<HTMLDivElement>(null);
  const mapRef = useRef<MapLibreMap | null>(null);
  const [ready, setReady] = useState(false);
  const [tooltip, setTooltip] = useState<{ x: number; y: number; text: string } | null>(null);
  const [mapsOpen, setMapsOpen] = useState(false);
  const [banner, setBanner] = useState(false);
  const fittedKey = useRef<string | null>(null);
  const fitter = useRef<BannerAwareFit | null>(null);
  const bannerBox = useRef<HTMLDivElement>(null);
  const maps = useMaps();

  const latest = useRef({ props, mapsState: maps.state });
  latest.current = { props, mapsState: maps.state };

  const features = useMemo(() => buildFeatures(analysis), [analysis]);

  useEffect(() => {
    const container = box.current;
    if (!container) return;
    const start = latest.current.props;
    const initial = flightBounds(start.analysis, start.flight);
    const map = new MapLibreMap({
      container,
      style: buildMapStyle(),
      ...(initial
        ? { bounds: initial, fitBoundsOptions: { padding: 50, maxZoom: 18 } }
        : { center: FALLBACK_CENTER, zoom: 4 }),
      maxZoom: 20,
      attributionControl: { compact: false },
      canvasContextAttributes: { preserveDrawingBuffer: true },
      dragRotate: false,
      pitchWithRotate: false,
      locale: MAP_LOCALE,
    });
    mapRef.current = map;
    map.touchZoomRotate.disableRotation();
    map.addControl(new NavigationControl({ showCompass: false }), "top-right");
    map.addControl(new ScaleControl({ unit: "metric" }), "bottom-right");
    fittedKey.current = initial ? initial.join(",") : null;
    fitter.current = bannerAwareFit(map, initial);

    const api: MapApi = {
      snapshot: () => canvasPicture(map),
      flyTo: (lat, lon, zoom = 18) => map.flyTo({ center: [lon, lat], zoom, duration: 600 }),
    };
    apiRef.current = api;

    const updateBanner = () => {
      const centre = map.getCenter();
      setBanner(
        map.getZoom() >= BANNER_MIN_ZOOM && !coveredByInstalled(latest.current.mapsState, centre.lng, centre.lat),
      );
    };

    // Hover: at most one query per animation frame, for the last pointer position of that frame.
    let frame = 0;
    let pointer: { x: number; y: number } | null = null;
    // Before the survey layers exist there is nothing to query (MapLibre refuses unknown layers).
    let layersAdded = false;
    const hover = () => {
      frame = 0;
      if (!pointer || !layersAdded) return;
      const at = pointer;
      const found = map.queryRenderedFeatures([at.x, at.y], { layers: [...HOVER_LAYERS] });
      const top = found[0];
      map.getCanvas().style.cursor = top || latest.current.props.mode === "heat" ? "pointer" : "";
      const text = top ? hoverText(picked(top)) : null;
      setTooltip(text === null ? null : { x: at.x, y: at.y, text });
    };
    map.on("mousemove", (event: MapMouseEvent) => {
      pointer = { x: event.point.x, y: event.point.y };
      if (!frame) frame = requestAnimationFrame(hover);
    });
    map.on("mouseout", () => {
      pointer = null;
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      setTooltip(null);
    });

    map.on("click", (event: MapMouseEvent) => {
      if (!layersAdded) return;
      const now = latest.current.props;
      const click = { x: event.point.x, y: event.point.y };
      const project = (lon: number, lat: number) => map.project([lon, lat]);
      const action = resolveClick({
        features: map.queryRenderedFeatures([click.x, click.y], { layers: CLICK_LAYERS }).map(picked),
        photosShown: now.showPhotos,
        mode: now.mode,
        click,
        project,
        heat: () => {
          const corners = [
            [click.x - HEAT_PICK_PX, click.y - HEAT_PICK_PX],
            [click.x + HEAT_PICK_PX, click.y - HEAT_PICK_PX],
            [click.x - HEAT_PICK_PX, click.y + HEAT_PICK_PX],
            [click.x + HEAT_PICK_PX, click.y + HEAT_PICK_PX],
          ].map(([x, y]) => map.unproject([x!, y!]));
          const lons = corners.map((c) => c.lng);
          const lats = corners.map((c) => c.lat);
          const box = {
            west: Math.min(...lons),
            east: Math.max(...lons),
            south: Math.min(...lats),
            north: Math.max(...lats),
          };
          return heatPick(now.analysis, now.flight, click, box, project);
        },
      });
      if (action.kind === "hotspot") now.onHotspot(action.n);
      else if (action.kind === "photo") now.onPhoto(action.name);
      else if (action.kind === "select") now.onSelect(action.selection);
    });

    map.on("moveend", updateBanner);
    // A tile or glyph that fails (an unstored glyph range answers the start page) must not stop
    // the map; MapLibre reports it as an error event, which would otherwise reach the console.
    map.on("error", () => {});

    let loaded = false;
    map.once("load", () => {
      loaded = true;
      for (const id of SOURCE_IDS) map.addSource(id, { type: "geojson", data: EMPTY });
      for (const layer of surveyLayers()) map.addLayer(layer);
      layersAdded = true;
      updateBanner();
      setReady(true);
    });

    return () => {
      if (frame) cancelAnimationFrame(frame);
      apiRef.current = null;
      const picture = loaded ? canvasPicture(map) : null;
      latest.current.props.onLeave(picture);
      mapRef.current = null;
      map.remove();
    };
  }, []);

  const source = (id: string) => mapRef.current?.getSource(id) as GeoJSONSource | undefined;

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    for (const id of MARK_SOURCES) source(id)?.setData(features[id] as SourceData);
    // The readings once the marks are drawn (the map is idle), or after a while at the latest:
    // handing 200 000 readings to the map's worker holds the page's thread for seconds, and the
    // marks' tiles, waiting on the glyphs the page hands out, would wait with them.
    let handed = false;
    const readings = () => {
      if (handed) return;
      handed = true;
      clearTimeout(fallback);
      map.off("idle", readings);
      for (const id of READING_SOURCES) source(id)?.setData(features[id] as SourceData);
    };
    const fallback = setTimeout(readings, READINGS_AT_LATEST_MS);
    map.on("idle", readings);
    return () => {
      handed = true;
      clearTimeout(fallback);
      map.off("idle", readings);
    };
  }, [ready, features]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const filter = flightFilter(flight);
    for (const id of FLIGHT_FILTERED_LAYERS) map.setFilter(id, filter);
    map.setFilter("heat", heatFilter(flight));
    const paint = trackPaint(analysis.flights.length, flight);
    map.setPaintProperty("track", "line-color", paint.color);
    map.setPaintProperty("track", "line-opacity", paint.opacity);
    map.setPaintProperty("track", "line-width", paint.width);
  }, [ready, flight, analysis]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const bounds = flightBounds(analysis, flight);
    if (!bounds) return;
    const key = bounds.join(",");
    if (key === fittedKey.current) return;
    fittedKey.current = key;
    fitter.current?.fit(bounds, bannerBottom(bannerBox.current));
  }, [ready, analysis, flight]);

  useLayoutEffect(() => {
    const bottom = bannerBottom(bannerBox.current);
    if (banner && bottom !== null) fitter.current?.bannerShown(bottom);
  }, [banner]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const paint = validPaint({ elevated: levels.elevated, high: levels.high });
    map.setPaintProperty("valid", "circle-color", paint.fill);
    map.setPaintProperty("valid", "circle-stroke-color", paint.stroke);
  }, [ready, levels.elevated, levels.high]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const shown = (on: boolean) => (on ? "visible" : "none");
    map.setPaintProperty("heat", "heatmap-opacity", mode === "heat" ? 0.8 : 0);
    map.setLayoutProperty("valid", "visibility", shown(mode === "points"));
    map.setLayoutProperty("invalid", "visibility", shown(mode === "points" && showInvalid));
    map.setLayoutProperty("photos", "visibility", shown(showPhotos));
  }, [ready, mode, showInvalid, showPhotos]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const marks = selectionFeatures(analysis, selected);
    source("selected")?.setData(marks.point as SourceData);
    source("selected-ring")?.setData(marks.ring as SourceData);
    const reading = marks.reading;
    if (reading && !map.getBounds().contains([reading.lon, reading.lat])) {
      map.easeTo({ center: [reading.lon, reading.lat], duration: 300 });
    }
  }, [ready, selected, analysis]);

  const seenMapsState = useRef<unknown>(undefined);
  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const centre = map.getCenter();
    setBanner(map.getZoom() >= BANNER_MIN_ZOOM && !coveredByInstalled(maps.state, centre.lng, centre.lat));
    // A region installed or removed while the map is open: ask every detail tile anew. The first
    // state seen needs nothing: the tiles asked so far came from the same store.
    if (seenMapsState.current !== undefined && seenMapsState.current !== maps.state) {
      const detail = map.getSource("detail") as VectorTileSource | undefined;
      const style = map.getStyle().sources.detail;
      if (detail && style && "tiles" in style && style.tiles) detail.setTiles(style.tiles);
    }
    seenMapsState.current = maps.state;
  }, [ready, maps.state]);

  return (
    <div className="relative h-full w-full" onMouseLeave={() => setTooltip(null)}>
      {/* Inline: the map library gives its container the class maplibregl-map, whose
          position: relative would otherwise win over the class and leave the box 0 px high. */}
      <div ref={box} className="absolute inset-0" style={{ position: "absolute" }} data-testid="survey-map" />
      {banner && (
        <div
          ref={bannerBox}
          className="absolute left-3 right-14 top-14 z-10 flex flex-wrap items-center gap-2 rounded-md border border-amber-300 bg-amber-50/95 px-3 py-1.5 text-xs text-ink shadow-sm"
        >
          <span>Для этого места нет подробной карты — видна только обзорная.</span>
          <button type="button" className="text-brand-accent underline hover:text-brand" onClick={() => setMapsOpen(true)}>
            Карты регионов…
          </button>
        </div>
      )}
      {tooltip && (
        <div
          className="pointer-events-none absolute z-20 whitespace-pre rounded bg-ink/90 px-2 py-1 text-xs text-white shadow"
          style={{ left: tooltip.x + 12, top: tooltip.y + 12 }}
        >
          {tooltip.text}
        </div>
      )}
      {mapsOpen && <OfflineMapsDialog onClose={() => setMapsOpen(false)} />}
    </div>
  );
}
