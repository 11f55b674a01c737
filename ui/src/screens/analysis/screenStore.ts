// screenStore.ts: the analysis screen's own state (what the map, the lists and the chart show) and
// the screen's actions on it. It is made anew each time the screen opens and goes with it; the
// selection itself is the page's store's, shared with the map, the chart and the act.
import { useSyncExternalStore } from "react";
import type { MapMode } from "../../map/SurveyMap";
import type { SeqLookup } from "../../map/features";
import { errorText, invoke } from "../../platform";
import type { AnalysisSettings, BeamRing, Hotspot, PlacedPhoto, Selection, Survey, SurveyAnalysis } from "../../records";
import { savePrefs, select, setError, setSurvey } from "../../state/actions";
import { appStore, createStore, type Store } from "../../state/store";
import { hotspotSteps, type ReadingPhotos } from "./derive";

export type Tab = "hotspots" | "point";

export interface ScreenState {
  mode: MapMode;
  /** Draw the readings that are not "ok". */
  showInvalid: boolean;
  /** Draw the photo places. */
  showPhotos: boolean;
  /** The flight of the chart and the photo strip. */
  chartFlight: number;
  /** The map's flight filter; null shows all flights. */
  mapFlight: number | null;
  thresholdsOpen: boolean;
  /** The file name of the photo open in the viewer. */
  viewerPhoto: string | null;
  /** The side panel's tab. */
  tab: Tab;
  /** The number of the hotspot being stepped through. */
  currentHotspot: number | null;
  /** The photo chosen for the selected reading; it wins over the one nearest in time. */
  chosenPhoto: string | null;
  /** The chart box's inner width in px, as measured. */
  chartWidth: number;
  /** The survey whose first analysis set the flight filter; another survey sets it again. */
  initialisedFor: string | null;
}

export const initialScreenState: ScreenState = {
  mode: "points",
  showInvalid: false,
  showPhotos: false,
  chartFlight: 0,
  mapFlight: null,
  thresholdsOpen: false,
  viewerPhoto: null,
  tab: "hotspots",
  currentHotspot: null,
  chosenPhoto: null,
  chartWidth: 800,
  initialisedFor: null,
};

export type ScreenStore = Store<ScreenState>;

export function createScreenStore(): ScreenStore {
  return createStore<ScreenState>({ ...initialScreenState });
}

/** The slice of the screen's state a component shows; the same rule as `useApp`'s. */
export function useScreen<T>(store: ScreenStore, pick: (state: ScreenState) => T): T {
  return useSyncExternalStore(
    store.subscribe,
    () => pick(store.get()),
    () => pick(store.get()),
  );
}

/** What the actions read besides the screen's state: the analysis on show and the map. */
export interface ScreenScope {
  /** Each flight's reading index by `seq`. */
  bySeq: readonly SeqLookup[];
  /** The hotspots the map's flight filter shows, in number order. */
  hotspots: readonly Hotspot[];
  flyTo(lat: number, lon: number, zoom: number): void;
}

// A record whose reading is not found leaves the selection as it was.
function selectAt(scope: ScreenScope, flight: number, seq: number): void {
  const index = scope.bySeq[flight]?.get(seq);
  if (index !== undefined) select({ flight, index });
}

/** Only among the shown hotspots: its strongest reading, the map over it, the point tab. */
export function goToHotspot(store: ScreenStore, scope: ScreenScope, n: number): void {
  const hotspot = scope.hotspots.find((h) => h.number === n);
  if (!hotspot) return;
  selectAt(scope, hotspot.peak_flight, hotspot.peak_seq);
  scope.flyTo(hotspot.lat, hotspot.lon, 18);
  store.set({ currentHotspot: n, chosenPhoto: null, tab: "point" });
}

export function goToRing(store: ScreenStore, scope: ScreenScope, ring: BeamRing): void {
  selectAt(scope, ring.flight, ring.seq);
  scope.flyTo(ring.lat, ring.lon, 16);
  store.set({ currentHotspot: null, chosenPhoto: null, tab: "point" });
}

/** The photo's reading with that photo; the hotspot being stepped through stays. */
export function choosePhoto(store: ScreenStore, scope: ScreenScope, photo: PlacedPhoto, fly: boolean): void {
  selectAt(scope, photo.flight, photo.seq);
  if (fly) scope.flyTo(photo.lat, photo.lon, 18);
  store.set({ chosenPhoto: photo.file_name, tab: "point" });
}

/** A reading clicked on the map or the chart. */
export function selectReading(store: ScreenStore, selection: Selection): void {
  select(selection);
  store.set({ currentHotspot: null, chosenPhoto: null, tab: "point" });
}

/** The map's flight selector: the chart follows a chosen flight, and a reading of another goes. */
export function setMapFlight(store: ScreenStore, flight: number | null): void {
  if (flight === null) {
    store.set({ mapFlight: null, currentHotspot: null });
    return;
  }
  store.set({ mapFlight: flight, currentHotspot: null, chartFlight: flight });
  const held = appStore.get().selected;
  if (held && held.flight !== flight) select(null);
}

export function chooseChartFlight(store: ScreenStore, flight: number): void {
  if (store.get().mapFlight !== null) {
    // The map's filter follows the chart, and the selection stays.
    store.set({ chartFlight: flight, mapFlight: flight, currentHotspot: null });
    return;
  }
  // All flights on the map: a reading of another flight would pull the chart back at once, so
  // the choice clears that selection instead.
  store.set({ chartFlight: flight });
  const held = appStore.get().selected;
  if (held && held.flight !== flight) select(null);
}

/** A reading became selected: the point tab, and the chart on the reading's flight. */
export function followSelection(store: ScreenStore, analysis: SurveyAnalysis, selected: Selection | null): void {
  if (!selected) return;
  const follows = selected.flight !== store.get().chartFlight && analysis.flights[selected.flight] !== undefined;
  store.set(follows ? { tab: "point", chartFlight: selected.flight } : { tab: "point" });
}

/**
 * The first analysis the screen has of a survey (and of every other survey opened): the map
 * filtered to the first of several flights. Nothing when it was done for this survey.
 */
export function initialise(store: ScreenStore, surveyId: string, analysis: SurveyAnalysis): void {
  if (store.get().initialisedFor === surveyId) return;
  const first = analysis.flights.length > 1 ? 0 : null;
  store.set({
    initialisedFor: surveyId,
    mapFlight: first,
    currentHotspot: null,
    chosenPhoto: null,
    ...(first !== null ? { chartFlight: first } : {}),
  });
}

/**
 * The screen's keys: photos with ← →, hotspots with ↑ ↓ (the first one when none is current).
 * Answers whether the key was the screen's, so that its default (scrolling) is prevented; none is
 * while a dialog is open. `photos` are the selected reading's, null without one.
 */
export function pressKey(store: ScreenStore, scope: ScreenScope, key: string, photos: ReadingPhotos | null): boolean {
  const { thresholdsOpen, viewerPhoto, currentHotspot } = store.get();
  if (thresholdsOpen || viewerPhoto !== null) return false;
  const steps = hotspotSteps(scope.hotspots, currentHotspot);
  if (key === "ArrowLeft" || key === "ArrowRight") {
    const step = key === "ArrowLeft" ? photos?.previous : photos?.next;
    if (step) choosePhoto(store, scope, step.photo, true);
  } else if (key === "ArrowDown") {
    const to = steps.place < 0 ? scope.hotspots[0] : steps.next;
    if (to) goToHotspot(store, scope, to.number);
  } else if (key === "ArrowUp") {
    if (steps.previous) goToHotspot(store, scope, steps.previous.number);
  } else {
    return false;
  }
  return true;
}

/** Stores the survey's new settings (and the defaults for new surveys with the flag), then closes the dialog. */
export async function applySettings(
  store: ScreenStore,
  survey: Survey,
  settings: AnalysisSettings,
  forNewSurveys: boolean,
): Promise<void> {
  let updated: Survey;
  try {
    updated = await invoke<Survey>("survey_update", {
      objectId: survey.object_id,
      surveyId: survey.id,
      edit: { date: survey.date, title: survey.title, details: survey.details, settings },
    });
  } catch (failure) {
    // The dialog stays open with its values.
    setError(errorText(failure));
    return;
  }
  setSurvey(updated);
  const prefs = appStore.get().prefs;
  if (forNewSurveys && prefs) await savePrefs({ ...prefs, default_settings: settings });
  store.set({ thresholdsOpen: false });
}
