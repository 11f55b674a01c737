import { beforeEach, describe, expect, it, vi } from "vitest";
import { seqIndex } from "../../map/features";
import { makeAnalysis, makeFlight, makeHotspot, makeSurvey } from "../../platform/fixtures";
import type { BeamRing, Hotspot, PlacedPhoto, Selection, SurveyAnalysis } from "../../records";
import { appStore } from "../../state/store";
import { readingPhotos } from "./derive";
import {
  chooseChartFlight,
  choosePhoto,
  createScreenStore,
  followSelection,
  goToHotspot,
  goToRing,
  initialise,
  pressKey,
  selectReading,
  setMapFlight,
  type ScreenScope,
  type ScreenState,
  type ScreenStore,
} from "./screenStore";

const T = Date.UTC(2024, 2, 7, 7, 0, 0);

// Three flights of readings seq 1..10 (index = seq - 1).
const analysis: SurveyAnalysis = makeAnalysis(makeSurvey({ flights: [0, 1, 2].map((f) => makeFlight(`f${f}.blv`)) }));

const hotspot = (number: number, peak_flight = 0, peak_seq = number): Hotspot =>
  makeHotspot(number, { lat: 55 + number, lon: 37 + number, peak_flight, peak_seq });

const photo = (file_name: string, seq: number, flight = 0): PlacedPhoto => ({
  file_name,
  time: new Date(T + seq * 1000).toISOString(),
  flight,
  seq,
  lat: 55.7,
  lon: 37.6,
});

let store: ScreenStore;
let flyTo: ReturnType<typeof vi.fn<(lat: number, lon: number, zoom: number) => void>>;
let scope: ScreenScope;

function begin(state: Partial<ScreenState> = {}, selected: Selection | null = null, hotspots = [hotspot(1), hotspot(2), hotspot(3)]) {
  store = createScreenStore();
  store.set(state);
  appStore.set({ analysis, selected });
  flyTo = vi.fn<(lat: number, lon: number, zoom: number) => void>();
  scope = { bySeq: seqIndex(analysis), hotspots, flyTo };
}

beforeEach(() => begin());

describe("the screen's actions", () => {
  it("goes to a shown hotspot: its reading, zoom 18, the point tab", () => {
    begin({ chosenPhoto: "a.jpg" });
    goToHotspot(store, scope, 2);
    expect(appStore.get().selected).toEqual({ flight: 0, index: 1 });
    expect(flyTo).toHaveBeenCalledWith(57, 39, 18);
    expect(store.get()).toMatchObject({ currentHotspot: 2, chosenPhoto: null, tab: "point" });
  });

  it("goes nowhere for a hotspot the filter hides", () => {
    goToHotspot(store, scope, 7);
    expect(appStore.get().selected).toBeNull();
    expect(flyTo).not.toHaveBeenCalled();
    expect(store.get().tab).toBe("hotspots");
  });

  it.each<[string, () => void, Partial<ScreenState>]>([
    ["a hotspot", () => goToHotspot(store, scope, 1), { currentHotspot: 1, chosenPhoto: null, tab: "point" }],
    ["a ring", () => goToRing(store, scope, ring(99)), { currentHotspot: null, chosenPhoto: null, tab: "point" }],
    ["a photo", () => choosePhoto(store, scope, photo("p.jpg", 99), true), { currentHotspot: 5, chosenPhoto: "p.jpg", tab: "point" }],
  ])("keeps the selection for %s whose reading is missing, and still flies there", (_, go, after) => {
    begin({ currentHotspot: 5, chosenPhoto: "old.jpg" }, { flight: 1, index: 4 }, [hotspot(1, 0, 99), hotspot(5)]);
    go();
    expect(appStore.get().selected).toEqual({ flight: 1, index: 4 });
    expect(flyTo).toHaveBeenCalledTimes(1);
    expect(store.get()).toMatchObject(after);
  });

  it("goes to a ring at zoom 16 and leaves the hotspot being stepped", () => {
    begin({ currentHotspot: 2 });
    goToRing(store, scope, ring(4, 1));
    expect(appStore.get().selected).toEqual({ flight: 1, index: 3 });
    expect(flyTo).toHaveBeenCalledWith(55.7, 37.5, 16);
    expect(store.get()).toMatchObject({ currentHotspot: null, tab: "point" });
  });

  it.each([true, false])("chooses a photo (flying: %s) and keeps the current hotspot", (fly) => {
    begin({ currentHotspot: 2 });
    choosePhoto(store, scope, photo("p.jpg", 6, 2), fly);
    expect(appStore.get().selected).toEqual({ flight: 2, index: 5 });
    expect(flyTo).toHaveBeenCalledTimes(fly ? 1 : 0);
    expect(store.get()).toMatchObject({ currentHotspot: 2, chosenPhoto: "p.jpg", tab: "point" });
  });

  it("selects a reading and forgets the hotspot and the chosen photo", () => {
    begin({ currentHotspot: 2, chosenPhoto: "p.jpg" });
    selectReading(store, { flight: 1, index: 2 });
    expect(appStore.get().selected).toEqual({ flight: 1, index: 2 });
    expect(store.get()).toMatchObject({ currentHotspot: null, chosenPhoto: null, tab: "point" });
  });
});

function ring(seq: number, flight = 0): BeamRing {
  return { flight, seq, time: new Date(T).toISOString(), lat: 55.7, lon: 37.5, radius_m: 30, peak_ppm_m: 700, points: 2, level: "elevated" };
}

describe("the flight selectors", () => {
  // [map filter before, selection before, the choice] → [map filter, chart flight, selection]
  it.each<[number | null, Selection | null, number | null, number | null, number, Selection | null]>([
    [null, { flight: 2, index: 1 }, 1, 1, 1, null],
    [null, { flight: 1, index: 1 }, 1, 1, 1, { flight: 1, index: 1 }],
    [0, { flight: 2, index: 1 }, null, null, 0, { flight: 2, index: 1 }],
    [0, null, 2, 2, 2, null],
  ])("the map's from %s with %o to %s", (before, held, choice, mapFlight, chartFlight, selected) => {
    begin({ mapFlight: before, chartFlight: before ?? 0, currentHotspot: 3 }, held);
    setMapFlight(store, choice);
    expect(store.get()).toMatchObject({ mapFlight, chartFlight, currentHotspot: null });
    expect(appStore.get().selected).toEqual(selected);
  });

  // [map filter before, selection before, the choice] → [map filter, current hotspot, selection]
  it.each<[number | null, Selection | null, number, number | null, number | null, Selection | null]>([
    // A filter set: the filter follows and the selection stays.
    [0, { flight: 0, index: 3 }, 2, 2, null, { flight: 0, index: 3 }],
    // All flights: the filter stays, another flight's reading goes, the hotspot stays.
    [null, { flight: 0, index: 3 }, 2, null, 3, null],
    [null, { flight: 2, index: 3 }, 2, null, 3, { flight: 2, index: 3 }],
  ])("the chart's with the map on %s and %o to %s", (before, held, choice, mapFlight, currentHotspot, selected) => {
    begin({ mapFlight: before, currentHotspot: 3 }, held);
    chooseChartFlight(store, choice);
    expect(store.get()).toMatchObject({ chartFlight: choice, mapFlight, currentHotspot });
    expect(appStore.get().selected).toEqual(selected);
  });
});

describe("the following rules", () => {
  it.each<[Selection | null, number, string]>([
    [{ flight: 2, index: 0 }, 2, "point"],
    [{ flight: 0, index: 0 }, 0, "point"],
    // A flight the analysis does not have leaves the chart.
    [{ flight: 7, index: 0 }, 0, "point"],
    [null, 0, "hotspots"],
  ])("a selection %o puts the chart on %i and the tab on %s", (selected, chartFlight, tab) => {
    followSelection(store, analysis, selected);
    expect(store.get()).toMatchObject({ chartFlight, tab });
  });

  it.each<[number, number | null, number]>([
    [3, 0, 0],
    [1, null, 2],
  ])("the first analysis of %i flights filters the map to %s", (count, mapFlight, chartFlight) => {
    const first = { ...analysis, flights: analysis.flights.slice(0, count) };
    begin({ chartFlight: 2, currentHotspot: 1, chosenPhoto: "p.jpg", mode: "heat" });
    initialise(store, "s1", first);
    expect(store.get()).toMatchObject({ mapFlight, chartFlight, currentHotspot: null, chosenPhoto: null, mode: "heat" });
  });

  it("keeps the filter over a new analysis of the same survey, and sets it again for another", () => {
    initialise(store, "s1", analysis);
    setMapFlight(store, null);
    initialise(store, "s1", analysis);
    expect(store.get().mapFlight).toBeNull();
    initialise(store, "s2", analysis);
    expect(store.get().mapFlight).toBe(0);
  });
});

describe("the screen's keys", () => {
  const photos = [photo("a.jpg", 1), photo("b.jpg", 5), photo("c.jpg", 9)];
  const timed = photos.map((p) => ({ photo: p, at: Date.parse(p.time) }));

  // [current hotspot, key] → [current hotspot after, selected index after]
  it.each<[number | null, string, number | null, number | null]>([
    [null, "ArrowDown", 1, 0],
    [1, "ArrowDown", 2, 1],
    [3, "ArrowDown", 3, null],
    [null, "ArrowUp", null, null],
    [1, "ArrowUp", 1, null],
    [3, "ArrowUp", 2, 1],
    // A hotspot the filter hides counts as none.
    [9, "ArrowDown", 1, 0],
  ])("from hotspot %s, %s goes to %s", (current, key, after, index) => {
    begin({ currentHotspot: current });
    expect(pressKey(store, scope, key, null)).toBe(true);
    expect(store.get().currentHotspot).toBe(after);
    expect(appStore.get().selected).toEqual(index === null ? null : { flight: 0, index });
  });

  // Photos at the readings of seq 1, 5 and 9: each of those readings has its own.
  it.each<[string, number, string | null, number | null]>([
    ["ArrowRight", 5, "c.jpg", 8],
    ["ArrowLeft", 5, "a.jpg", 0],
    ["ArrowLeft", 1, null, null],
    ["ArrowRight", 9, null, null],
  ])("%s from the reading of seq %i chooses %s with flying", (key, seq, name, index) => {
    begin({}, { flight: 0, index: seq - 1 });
    const held = readingPhotos(timed, T + seq * 1000, null);
    expect(pressKey(store, scope, key, held)).toBe(true);
    expect(store.get().chosenPhoto).toBe(name);
    expect(flyTo).toHaveBeenCalledTimes(name ? 1 : 0);
    expect(appStore.get().selected).toEqual({ flight: 0, index: index ?? seq - 1 });
  });

  it("steps no photo without a selected reading", () => {
    expect(pressKey(store, scope, "ArrowRight", null)).toBe(true);
    expect(store.get().chosenPhoto).toBeNull();
  });

  it.each<[Partial<ScreenState>, string]>([
    [{ thresholdsOpen: true }, "ArrowDown"],
    [{ viewerPhoto: "a.jpg" }, "ArrowDown"],
    [{}, "Enter"],
  ])("leaves a key alone while %o: %s", (state, key) => {
    begin(state);
    expect(pressKey(store, scope, key, null)).toBe(false);
    expect(store.get().currentHotspot).toBeNull();
    expect(appStore.get().selected).toBeNull();
  });
});
