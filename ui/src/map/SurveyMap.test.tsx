import { act, render, screen, fireEvent } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { publishMapsState } from "../maps";
import { makeInstalled, makeMapsState } from "../maps/testing";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import { makeAnalysis, makeFlight, makeFlightView, makeHotspot, makePoint, makeSurvey } from "../platform/fixtures";
import type { SurveyAnalysis } from "../records";
import { instances, type FakeMapLibre } from "./fakeMapLibre";
import { MAP_LOCALE } from "./locale";
import type { MapApi } from "./mapApi";
import type { ReadingLayer } from "./readings";
import { SurveyMap, warmSurveyMap, type SurveyMapProps } from "./SurveyMap";

vi.mock("maplibre-gl", () => import("./fakeMapLibre"));

function analysisOf(flights: number): SurveyAnalysis {
  const survey = makeSurvey({ flights: Array.from({ length: flights }, (_, i) => makeFlight(`f${i}.blv`)) });
  return makeAnalysis(survey);
}

function renderMap(over: Partial<SurveyMapProps> = {}) {
  const apiRef: { current: MapApi | null } = { current: null };
  const props: SurveyMapProps = {
    analysis: analysisOf(1),
    levels: { elevated: 100, high: 1000 },
    selected: null,
    onSelect: vi.fn(),
    mode: "points",
    showInvalid: false,
    showPhotos: false,
    flight: null,
    onHotspot: vi.fn(),
    onPhoto: vi.fn(),
    apiRef,
    onLeave: vi.fn(),
    ...over,
  };
  const view = render(<SurveyMap {...props} />);
  const map = instances.at(-1)!;
  return { view, map, props, apiRef };
}

const load = (map: FakeMapLibre) =>
  act(() => {
    map.fire("load");
  });

const settle = (map: FakeMapLibre) => act(() => map.fire("idle"));

/** The custom layer that draws the readings, as the map was given it. */
const readingLayer = (map: FakeMapLibre) => map.callsOf("addLayer").find((c) => c[0] === "readings")![1] as ReadingLayer;

beforeEach(() => {
  instances.length = 0;
  setPlatform(createFakePlatform({ handlers: { maps_state: () => makeMapsState() } }));
});

describe("SurveyMap", () => {
  it("adds the eleven sources and fifteen layers in drawing order once the style has loaded", () => {
    const analysis = analysisOf(1);
    analysis.search.hotspots = [makeHotspot(1)];
    analysis.photos = [{ file_name: "a.jpg", time: "2024-03-07T07:00:05Z", flight: 0, seq: 2, lat: 55.75, lon: 37.61 }];
    const { map } = renderMap({ analysis });
    expect(map.callsOf("addSource")).toEqual([]);
    load(map);
    expect(map.callsOf("addSource").map((c) => c[0])).toEqual([
      "pipes", "zones", "rings", "spikes", "photos", "hotspots", "selected", "selected-ring",
    ]);
    // The tracks' and the readings' four layers (track, invalid, heat, valid) are one custom
    // layer in their place.
    expect(map.callsOf("addLayer").map((c) => c[0])).toEqual([
      "pipes", "pipes-points", "zones", "zones-line", "rings", "selected-ring", "readings",
      "spikes", "photos", "hotspots", "hotspots-label", "selected",
    ]);
    expect(readingLayer(map).drawing.buffers!.count).toBe(10);
    settle(map);
    // The marks come with their sources, and are not set again.
    const made = Object.fromEntries(map.callsOf("addSource").map((c) => [c[0], c[1]])) as Record<string, { data: { features: unknown[] } }>;
    expect(made.hotspots!.data.features).toHaveLength(1);
    expect(made.photos!.data.features).toHaveLength(1);
    expect(made.selected!.data.features).toHaveLength(0);
    for (const id of ["hotspots", "zones", "spikes", "photos", "pipes", "rings"]) {
      expect(map.sourceCalls(id, "setData"), id).toHaveLength(0);
    }
  });

  it("takes over the map made while the analysis was computed, its style already there", () => {
    const drop = warmSurveyMap(800, 480);
    const warm = instances.at(-1)!;
    expect(warm.options).toMatchObject({ center: [37.6, 55.75], zoom: 4, maxZoom: 20, validateStyle: false });
    act(() => warm.fire("style.load"));
    const { map, props } = renderMap();
    expect(instances).toHaveLength(1);
    expect(map).toBe(warm);
    // In its place in the map's box, fitted to the survey at once, its layers added without
    // waiting for a load that has already happened.
    expect(screen.getByTestId("survey-map").contains((warm.options.container as HTMLElement) ?? null)).toBe(true);
    expect(map.callsOf("fitBounds")[0]).toEqual([
      props.analysis.bounds,
      { padding: { top: 50, right: 50, bottom: 50, left: 50 }, maxZoom: 18, duration: 0 },
    ]);
    expect(map.callsOf("addLayer").map((c) => c[0])).toContain("readings");
    drop();
    expect(map.removed).toBe(false);
  });

  it("drops a map made for an analysis that nobody opened", async () => {
    const drop = warmSurveyMap(800, 480);
    const warm = instances.at(-1)!;
    drop();
    expect(warm.removed).toBe(true);
    renderMap();
    expect(instances).toHaveLength(2);
  });

  it("opens on the survey's bounds, or on Moscow at zoom 4 without them, and does not fit again", () => {
    // A place with a detailed map: no banner comes up to fit for.
    publishMapsState(makeMapsState({ installed: [makeInstalled("r1")] }));
    const { map, props } = renderMap();
    expect(map.options.bounds).toEqual(props.analysis.bounds);
    expect(map.options).toMatchObject({
      maxZoom: 20,
      dragRotate: false,
      pitchWithRotate: false,
      canvasContextAttributes: { preserveDrawingBuffer: true },
      fitBoundsOptions: { padding: 50, maxZoom: 18 },
      locale: MAP_LOCALE,
    });
    load(map);
    expect(map.callsOf("fitBounds")).toEqual([]);
    const { map: second } = renderMap({ analysis: { ...analysisOf(1), bounds: null } });
    expect(second.options).toMatchObject({ center: [37.6, 55.75], zoom: 4 });
  });

  it.each<[number, number | null]>([
    [1, null],
    [3, 1],
    [3, null],
  ])("with %i flights and the filter %s filters the marks and the reading layer", (flights, flight) => {
    const { map } = renderMap({ analysis: analysisOf(flights), flight });
    load(map);
    const want = flight === null ? null : ["==", ["get", "f"], flight];
    expect(map.callsOf("setFilter")).toEqual(
      ["spikes", "photos", "hotspots", "hotspots-label", "zones", "zones-line", "rings"].map((id) => [id, want]),
    );
    expect(readingLayer(map).drawing.view.flight).toBe(flight);
    expect(readingLayer(map).drawing.buffers!.flightStarts).toHaveLength(flights + 1);
  });

  it("changes filters, paint and visibility without setting any data again", () => {
    const analysis = analysisOf(3);
    analysis.flights[2] = makeFlightView("f2.blv", [makePoint(1, { lon: 30, lat: 50 }), makePoint(2, { lon: 31, lat: 51 })]);
    const { map, view, props } = renderMap({ analysis });
    load(map);
    settle(map);
    const dataCalls = map.callsOf("source.setData").length;
    const layer = readingLayer(map);
    const buffers = layer.drawing.buffers;
    map.calls.length = 0;
    view.rerender(<SurveyMap {...props} flight={2} />);
    view.rerender(<SurveyMap {...props} flight={2} mode="heat" showInvalid showPhotos />);
    view.rerender(<SurveyMap {...props} flight={2} mode="heat" showInvalid showPhotos levels={{ elevated: 5, high: 50 }} />);
    settle(map);
    expect(map.callsOf("source.setData")).toEqual([]);
    expect(dataCalls).toBeGreaterThan(0);
    expect(instances).toHaveLength(1);
    expect(map.callsOf("fitBounds")).toHaveLength(1);
    expect(layer.drawing).toEqual({
      buffers,
      levels: { elevated: 5, high: 50 },
      view: { mode: "heat", showInvalid: true, flight: 2 },
    });
  });

  it.each<[string, Partial<SurveyMapProps>, string]>([
    ["points", {}, "none"],
    ["points with invalid and photos", { showInvalid: true, showPhotos: true }, "visible"],
    ["heat", { mode: "heat", showInvalid: true }, "none"],
  ])("shows the layers of %s", (_, over, photos) => {
    const { map, props } = renderMap(over);
    load(map);
    const layout = Object.fromEntries(map.callsOf("setLayoutProperty").map((c) => [c[0], c[2]]));
    expect(layout).toEqual({ photos });
    expect(readingLayer(map).drawing.view).toEqual({ mode: props.mode, showInvalid: props.showInvalid, flight: null });
  });

  it("marks the selected reading with its slant ring and eases to it when it is out of view", () => {
    const analysis = analysisOf(1);
    analysis.flights[0] = makeFlightView("f0.blv", [makePoint(1), makePoint(2, { o: 30, lon: 38, lat: 56 })]);
    const { map, view, props } = renderMap({ analysis });
    load(map);
    view.rerender(<SurveyMap {...props} selected={{ flight: 0, index: 1 }} />);
    const ring = map.sourceCalls("selected-ring", "setData").at(-1)![0] as { features: unknown[] };
    expect(ring.features).toHaveLength(1);
    expect(map.callsOf("easeTo")).toEqual([[{ center: [38, 56], duration: 300 }]]);
    view.rerender(<SurveyMap {...props} selected={{ flight: 0, index: 9 }} />);
    const point = map.sourceCalls("selected", "setData").at(-1)![0] as { features: unknown[] };
    expect(point.features).toEqual([]);
  });

  it.each<[number, [number, number], boolean]>([
    [8.9, [100, 10], false],
    [9, [100, 10], true],
    [9, [40, 60], false], // on the region's corner
    [12, [35, 55], false],
  ])("at zoom %d over %j shows the banner: %s", async (zoom, [lng, lat], shown) => {
    publishMapsState(makeMapsState({ installed: [makeInstalled("r1", { bounds: [30, 50, 40, 60] })] }));
    const { map } = renderMap();
    map.zoom = zoom;
    map.center = { lng, lat };
    load(map);
    expect(screen.queryByText("Для этого места нет подробной карты — видна только обзорная.") !== null).toBe(shown);
  });

  it("keeps what it fits clear of the banner", () => {
    const top = vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockReturnValue(56);
    const height = vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(30);
    try {
      publishMapsState(makeMapsState());
      const analysis = analysisOf(2);
      analysis.flights[1] = makeFlightView("f1.blv", [makePoint(1, { lon: 30, lat: 50 }), makePoint(2, { lon: 31, lat: 51 })]);
      const { map, view, props } = renderMap({ analysis });
      // The banner comes up on opening, over the box the map opened on: fitted again below it.
      load(map);
      expect(screen.getByText("Карты регионов…")).toBeTruthy();
      const padded = { top: 136, right: 50, bottom: 50, left: 50 };
      expect(map.callsOf("fitBounds")).toEqual([[analysis.bounds, { padding: padded, maxZoom: 18, duration: 300 }]]);
      // While it shows, a flight chosen is fitted below it at once.
      view.rerender(<SurveyMap {...props} flight={1} />);
      expect(map.callsOf("fitBounds").at(-1)).toEqual([[30, 50, 31, 51], { padding: padded, maxZoom: 18, duration: 300 }]);
      expect(map.callsOf("fitBounds")).toHaveLength(2);
    } finally {
      top.mockRestore();
      height.mockRestore();
    }
  });

  it("recomputes the banner after a move and opens the regions dialog from it", () => {
    publishMapsState(makeMapsState());
    const { map } = renderMap();
    map.zoom = 5;
    load(map);
    expect(screen.queryByText("Карты регионов…")).toBeNull();
    map.zoom = 10;
    act(() => map.fire("moveend"));
    fireEvent.click(screen.getByText("Карты регионов…"));
    expect(screen.getByText("Офлайн-карты")).toBeTruthy();
  });

  it("asks the detail tiles anew when the maps state changes", () => {
    publishMapsState(makeMapsState());
    const { map } = renderMap();
    load(map);
    expect(map.sourceCalls("detail", "setTiles")).toEqual([]);
    act(() => publishMapsState(makeMapsState({ installed: [makeInstalled("r1")] })));
    expect(map.sourceCalls("detail", "setTiles")).toEqual([[["pmt://localhost/detail/{z}/{x}/{y}"]]]);
  });

  it("hands null to onLeave when closed before loading, else the picture", () => {
    const first = renderMap();
    first.view.unmount();
    expect(first.props.onLeave).toHaveBeenCalledWith(null);
    expect(first.map.removed).toBe(true);
    expect(first.apiRef.current).toBeNull();

    const second = renderMap();
    load(second.map);
    expect(second.apiRef.current!.snapshot()).toBe("data:image/jpeg;base64,AAAA");
    second.view.unmount();
    expect(second.props.onLeave).toHaveBeenCalledWith("data:image/jpeg;base64,AAAA");
  });

  it("gives null when the canvas cannot be read", () => {
    const { map, view, props, apiRef } = renderMap();
    load(map);
    map.canvasUrl = () => {
      throw new Error("tainted");
    };
    expect(apiRef.current!.snapshot()).toBeNull();
    view.unmount();
    expect(props.onLeave).toHaveBeenCalledWith(null);
  });

  it("flies to a place over 600 ms, zoom 18 unless told", () => {
    const { apiRef, map } = renderMap();
    apiRef.current!.flyTo(55.1, 37.2);
    apiRef.current!.flyTo(55.1, 37.2, 16);
    expect(map.callsOf("flyTo")).toEqual([
      [{ center: [37.2, 55.1], zoom: 18, duration: 600 }],
      [{ center: [37.2, 55.1], zoom: 16, duration: 600 }],
    ]);
  });

  it("queries at most once a frame on hover and shows the text as text", () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => frames.push(cb));
    vi.stubGlobal("cancelAnimationFrame", () => {});
    const { map } = renderMap();
    load(map);
    map.rendered = [{ layer: "photos", properties: { name: "<img src=x onerror=alert(1)>.jpg", f: 0 } }];
    for (let k = 0; k < 5; ++k) map.fire("mousemove", { point: { x: 10 + k, y: 20 } });
    expect(frames).toHaveLength(1);
    act(() => frames[0]!(0));
    expect(map.queries).toBe(1);
    const tip = screen.getByText("Снимок <img src=x onerror=alert(1)>.jpg");
    expect(tip.querySelector("img")).toBeNull();
    expect(tip.style.left).toBe("26px");
    expect(tip.style.top).toBe("32px");
    act(() => map.fire("mouseout"));
    expect(screen.queryByText(/Снимок/)).toBeNull();
    vi.unstubAllGlobals();
  });

  it("turns clicks into the hotspot, the photo, the reading and the heat pick", () => {
    // The fake map puts the click at (400, 300) on 37.61, 55.75 at zoom 12: a reading there is
    // under it, one 1e-3° away (about 6 px) only within the heat pick's 20 px.
    const analysis = analysisOf(1);
    analysis.flights[0] = makeFlightView("f0.blv", [
      makePoint(1, { lon: 37.611, lat: 55.75 }),
      makePoint(2, { lon: 37.61, lat: 55.75, q: "weak_signal" }),
      makePoint(3, { lon: 37.61, lat: 55.75, v: 50 }),
    ]);
    const { map, props, view } = renderMap({ analysis, showPhotos: true });
    map.rendered = [{ layer: "hotspots", properties: { n: 4 } }];
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onHotspot).not.toHaveBeenCalled();
    expect(map.queries).toBe(0);
    load(map);
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onHotspot).toHaveBeenCalledWith(4);
    map.rendered = [{ layer: "photos", properties: { name: "a.jpg" }, coordinates: [37.61, 55.75] }];
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onPhoto).toHaveBeenCalledWith("a.jpg");
    map.rendered = [];
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onSelect).toHaveBeenLastCalledWith({ flight: 0, index: 2 });
    // Without the valid reading there, the one that is not ok, while shown.
    view.rerender(<SurveyMap {...props} showInvalid flight={0} />);
    analysis.flights[0].points[2]!.q = "too_far";
    const again = { ...analysis, flights: [makeFlightView("f0.blv", analysis.flights[0].points)] };
    view.rerender(<SurveyMap {...props} analysis={again} showInvalid />);
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onSelect).toHaveBeenLastCalledWith({ flight: 0, index: 2 });
    view.rerender(<SurveyMap {...props} analysis={again} />);
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onSelect).toHaveBeenCalledTimes(2);
    // Heat mode: the only "ok" reading, about 6 px east.
    view.rerender(<SurveyMap {...props} analysis={again} mode="heat" />);
    map.fire("click", { point: { x: 400, y: 300 } });
    expect(props.onSelect).toHaveBeenLastCalledWith({ flight: 0, index: 0 });
  });
});
