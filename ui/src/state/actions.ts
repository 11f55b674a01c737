// actions.ts: every change of the shared state that the screens ask for. A failed command never
// throws past an action: its text goes to `error` and the state it would have changed stays.
import { errorText, invoke } from "../platform";
import type { Preferences, Selection, Survey, SurveyAnalysis, View } from "../records";
import { appStore } from "./store";

/** Shows another screen; a shown error belongs to the screen left, so it goes. */
export function setView(view: View): void {
  appStore.set({ view, error: null });
}

export function setError(error: string | null): void {
  appStore.set({ error });
}

export function setBusy(isBusy: boolean): void {
  appStore.set({ isBusy });
}

export async function loadPrefs(): Promise<void> {
  try {
    const prefs = await invoke<Preferences>("prefs_get");
    appStore.set({ prefs });
  } catch (failure) {
    appStore.set({ error: errorText(failure) });
  }
}

/** Answers false on failure, so that the dialog that saves stays open. */
export async function savePrefs(prefs: Preferences): Promise<boolean> {
  try {
    await invoke<null>("prefs_save", { prefs });
    appStore.set({ prefs });
    return true;
  } catch (failure) {
    appStore.set({ error: errorText(failure) });
    return false;
  }
}

export async function openSurvey(objectId: string, surveyId: string, view: View = "data"): Promise<void> {
  let survey: Survey;
  try {
    survey = await invoke<Survey>("survey_get", { objectId, surveyId });
  } catch (failure) {
    appStore.set({ error: errorText(failure) });
    return;
  }
  appStore.set({
    objectId,
    survey,
    view,
    analysis: null,
    selected: null,
    mapSnapshot: null,
    error: null,
  });
  if (survey.flights.length > 0) void analyze();
}

// The flights, the photo count and the settings are what the analysis depends on.
function analysisInputsDiffer(held: Survey | null, next: Survey): boolean {
  if (!held) return true;
  const flights = (s: Survey) => s.flights.map((f) => f.stored).join("|");
  return (
    flights(held) !== flights(next) ||
    held.photos.length !== next.photos.length ||
    JSON.stringify(held.settings) !== JSON.stringify(next.settings)
  );
}

/** Keeps a survey a command answered; analyses again only when what the analysis reads changed. */
export function setSurvey(survey: Survey): void {
  const changed = analysisInputsDiffer(appStore.get().survey, survey);
  if (!changed) {
    appStore.set({ survey });
    return;
  }
  appStore.set({ survey, analysis: null, selected: null, mapSnapshot: null });
  if (survey.flights.length > 0) void analyze();
}

/** Back to the sites; a shown error stays, since it may tell why the survey closed. */
export function closeSurvey(): void {
  appStore.set({
    survey: null,
    analysis: null,
    selected: null,
    objectId: null,
    mapSnapshot: null,
    view: "objects",
  });
}

// Overlapping analyses each count here, so `analyzing` clears only when the last one ends.
let running = 0;

export async function analyze(): Promise<void> {
  const survey = appStore.get().survey;
  if (!survey) return;
  running += 1;
  appStore.set({ analyzing: true });
  try {
    const analysis = await invoke<SurveyAnalysis>("survey_analyze", {
      objectId: survey.object_id,
      surveyId: survey.id,
    });
    // An answer for a survey no longer open is dropped.
    if (appStore.get().survey?.id === survey.id) appStore.set({ analysis });
  } catch (failure) {
    appStore.set({ error: errorText(failure) });
  } finally {
    running -= 1;
    if (running === 0) appStore.set({ analyzing: false });
  }
}

export function select(selected: Selection | null): void {
  appStore.set({ selected });
}

export function setMapSnapshot(mapSnapshot: string | null): void {
  appStore.set({ mapSnapshot });
}
