// SurveyMap.tsx: one survey's analysis over the offline base map. The map is made once per
// opening (or taken over from the one made while the analysis was computed); the marks' GeoJSON
// and the reading layer's arrays once per analysis; the flight filter, the mode, the levels and
// the selection change filters, the reading layer's view and the two selection sources only.
// Handlers read the latest properties through a ref, so that a property change never recreates
// the map.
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
import { buildFeatures, FLIGHT_FILTERED_LAYERS, flightFilter, selectionFeatures, type SurveyFeatures } from "./features";
import { bannerAwareFit, bannerBottom, type BannerAwareFit } from "./fit";
import { flightBounds, type Bounds } from "./geometry";
import { HOVER_LAYERS, hoverText, resolveClick, type PickedFeature } from "./interaction";
import { MARK_SOURCES, SOURCE_IDS, surveyLayers } from "./layers";
import { MAP_LOCALE } from "./locale";
import type { MapApi, MapApiRef } from "./mapApi";
import {
  buildReadingBuffersInSlices,
  ReadingLayer,
  ReadingPicker,
  restoreAfterContextLoss,
  type ReadingBuffers,
} from "./readings";
import { buildMapStyle } from "./style";
import { takeWarmMap, warmUp } from "./warm";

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
/** The marks a click reads through the map library; the readings come from the reading layer. */
const CLICK_LAYERS = ["hotspots", "photos"];
const BANNER_MIN_ZOOM = 9;
/** The pointer's index is made this long after the readings are handed to the layer. */
const PICKER_AFTER_MS = 300;

/** The survey map over the base map in `container`, opening on `initial` (else Moscow at zoom 4). */
function makeSurveyMap(container: HTMLElement, initial: Bounds | null): MapLibreMap {
  const map = new MapLibreMap({
    container,
    style: buildMapStyle(),
    ...(initial ? { bounds: initial, fitBoundsOptions: { padding: 50, maxZoom: 18 } } : { center: FALLBACK_CENTER, zoom: 4 }),
    maxZoom: 20,
    attributionControl: { compact: false },
    canvasContextAttributes: { preserveDrawingBuffer: true },
    dragRotate: false,
    pitchWithRotate: false,
    locale: MAP_LOCALE,
    // The style is made by our own code and checked by its tests; checking its few hundred
    // layers again on every opening held the page's thread a few hundred milliseconds.
    validateStyle: false,
  });
  map.touchZoomRotate.disableRotation();
  map.addControl(new NavigationControl({ showCompass: false }), "top-right");
  map.addControl(new ScaleControl({ unit: "metric" }), "bottom-right");
  return map;
}

/**
 * Makes the next survey map out of sight while its analysis is computed, in a box of about this
 * size; the survey map takes it when it opens. Returns what drops it if nobody did.
 */
export function warmSurveyMap(width: number, height: number): () => void {
  return warmUp((container) => makeSurveyMap(container, null), width, height);
}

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
  const latestFeatures = useRef(features);
  latestFeatures.current = features;
  const handedFeatures = useRef<SurveyFeatures | null>(null);
  // The readings as typed arrays, once per analysis, built between frames; the pointer's index
  // over them a moment after they are drawn (or at the first hover or click).
  const [built, setBuilt] = useState<{ analysis: SurveyAnalysis; buffers: ReadingBuffers } | null>(null);
  useEffect(() => buildReadingBuffersInSlices(analysis, (buffers) => setBuilt({ analysis, buffers })), [analysis]);
  const buffers = built?.analysis === analysis ? built.buffers : null;
  const picker = useMemo(() => (buffers ? new ReadingPicker(buffers) : null), [buffers]);
  const readingLayer = useRef<ReadingLayer | null>(null);
  const pickerRef = useRef(picker);
  pickerRef.current = picker;

  useEffect(() => {
    const container = box.current;
    if (!container) return;
    const start = latest.current.props;
    const initial = flightBounds(start.analysis, start.flight);
    // A map made while the analysis was computed, or a new one now.
    const warm = takeWarmMap(container);
    const map = warm?.map ?? makeSurveyMap(container, initial);
    mapRef.current = map;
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

    // The reading drawn under a point of the map box, as the layers "valid" and "invalid" answer.
    const readingUnder = (at: { x: number; y: number }): PickedFeature | null => {
      const now = latest.current.props;
      if (now.mode !== "points") return null;
      const picker = pickerRef.current;
      if (!picker) return null;
      const where = map.unproject([at.x, at.y]);
      return picker.under(where.lng, where.lat, map.getZoom(), {
        valid: true,
        invalid: now.showInvalid,
        flight: now.flight,
      });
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
      const top = found[0] ? picked(found[0]) : readingUnder(at);
      map.getCanvas().style.cursor = top || latest.current.props.mode === "heat" ? "pointer" : "";
      const text = top ? hoverText(top) : null;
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
      const reading = readingUnder(click);
      const action = resolveClick({
        features: [
          ...map.queryRenderedFeatures([click.x, click.y], { layers: CLICK_LAYERS }).map(picked),
          ...(reading ? [reading] : []),
        ],
        photosShown: now.showPhotos,
        mode: now.mode,
        click,
        project,
        heat: () => {
          const where = map.unproject([click.x, click.y]);
          return pickerRef.current?.nearest(where.lng, where.lat, map.getZoom(), now.flight) ?? null;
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
    // The survey layers as soon as the style is there ("style.load"), not after the base map's
    // first tiles ("load"): the readings need none of them. The closing picture waits for "load".
    const addLayers = () => {
      if (layersAdded) return;
      // The marks come with their sources, so that the map's worker has them before the tiles
      // of the first view.
      const marks = latestFeatures.current;
      for (const id of SOURCE_IDS) {
        const data = (MARK_SOURCES as readonly string[]).includes(id) ? (marks[id as keyof SurveyFeatures] as SourceData) : EMPTY;
        map.addSource(id, { type: "geojson", data });
      }
      handedFeatures.current = marks;
      const layer = new ReadingLayer();
      readingLayer.current = layer;
      for (const spec of surveyLayers(layer)) map.addLayer(spec);
      restoreAfterContextLoss(map, layer, "spikes");
      layersAdded = true;
      updateBanner();
      setReady(true);
    };
    if (warm?.styleLoaded) addLayers();
    else map.once("style.load", addLayers);
    // The warm map opened on Moscow; now on the survey, once its marks are on their way.
    if (warm && initial) fitter.current?.fit(initial, null, 0);
    if (warm?.loaded) loaded = true;
    else {
      map.once("load", () => {
        loaded = true;
        addLayers();
      });
    }

    return () => {
      if (frame) cancelAnimationFrame(frame);
      apiRef.current = null;
      const picture = loaded ? canvasPicture(map) : null;
      latest.current.props.onLeave(picture);
      mapRef.current = null;
      readingLayer.current = null;
      map.remove();
    };
  }, []);

  const source = (id: string) => mapRef.current?.getSource(id) as GeoJSONSource | undefined;

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    // The sources were made with these marks already.
    if (handedFeatures.current === features) return;
    handedFeatures.current = features;
    for (const id of MARK_SOURCES) source(id)?.setData(features[id] as SourceData);
  }, [ready, features]);

  useEffect(() => {
    if (!ready) return;
    readingLayer.current?.setData(buffers);
    if (!picker) return;
    const soon = setTimeout(() => picker.prepare(), PICKER_AFTER_MS);
    return () => clearTimeout(soon);
  }, [ready, buffers, picker]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    const filter = flightFilter(flight);
    for (const id of FLIGHT_FILTERED_LAYERS) map.setFilter(id, filter);
  }, [ready, flight]);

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
    readingLayer.current?.setLevels({ elevated: levels.elevated, high: levels.high });
  }, [ready, levels.elevated, levels.high]);

  useEffect(() => {
    const map = mapRef.current;
    if (!ready || !map) return;
    map.setLayoutProperty("photos", "visibility", showPhotos ? "visible" : "none");
  }, [ready, showPhotos]);

  useEffect(() => {
    if (ready) readingLayer.current?.setView({ mode, showInvalid, flight });
  }, [ready, mode, showInvalid, flight]);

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
          data-testid="map-tooltip"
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
