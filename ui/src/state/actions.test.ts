import { describe, expect, it } from "vitest";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakePlatform } from "../platform/fake";
import { makeAnalysis, makeFlight, makePrefs, makeSurvey } from "../platform/fixtures";
import type { Survey, SurveyAnalysis } from "../records";
import {
  analyze,
  closeSurvey,
  loadPrefs,
  openSurvey,
  savePrefs,
  select,
  setError,
  setSurvey,
  setView,
} from "./actions";
import { appStore } from "./store";

// A promise a test settles by hand, to order the answers of overlapping commands.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function install(handlers: Parameters<typeof createFakePlatform>[0] = {}): FakePlatform {
  const fake = createFakePlatform(handlers);
  setPlatform(fake);
  return fake;
}

const surveyA = makeSurvey({ id: "sA", flights: [makeFlight("a.csv")] });
const surveyB = makeSurvey({ id: "sB", flights: [makeFlight("b.csv")] });

describe("openSurvey", () => {
  it("opens A then B and drops A's analysis when it answers late", async () => {
    const pending = new Map<string, ReturnType<typeof deferred<SurveyAnalysis>>>();
    install({
      handlers: {
        survey_get: ({ surveyId }) => (surveyId === "sA" ? surveyA : surveyB),
        survey_analyze: ({ surveyId }) => {
          const d = deferred<SurveyAnalysis>();
          pending.set(String(surveyId), d);
          return d.promise;
        },
      },
    });
    await openSurvey("o1", "sA");
    expect(appStore.get()).toMatchObject({ objectId: "o1", view: "data", analyzing: true });
    await openSurvey("o1", "sB", "analysis");
    expect(appStore.get().survey?.id).toBe("sB");
    expect(appStore.get().view).toBe("analysis");

    pending.get("sA")!.resolve(makeAnalysis(surveyA));
    await flush();
    expect(appStore.get().analysis).toBeNull();
    expect(appStore.get().analyzing).toBe(true);

    const forB = makeAnalysis(surveyB);
    pending.get("sB")!.resolve(forB);
    await flush();
    expect(appStore.get().analysis).toEqual(forB);
    expect(appStore.get().analyzing).toBe(false);
  });

  it("clears the last survey's analysis, selection, snapshot and error", async () => {
    install({ handlers: { survey_get: () => makeSurvey({ id: "sC" }) } });
    appStore.set({ analysis: makeAnalysis(surveyA), selected: { flight: 0, index: 3 }, mapSnapshot: "data:x", error: "e" });
    await openSurvey("o1", "sC");
    expect(appStore.get()).toMatchObject({ analysis: null, selected: null, mapSnapshot: null, error: null, analyzing: false });
  });

  it("keeps everything but the error when the survey cannot be read", async () => {
    const fake = install({ handlers: { survey_get: () => Promise.reject("Обследование не найдено — возможно, его удалили.") } });
    appStore.set({ survey: surveyA, objectId: "o1", view: "analysis" });
    await openSurvey("o1", "sX");
    expect(appStore.get()).toMatchObject({
      survey: surveyA,
      view: "analysis",
      error: "Обследование не найдено — возможно, его удалили.",
    });
    expect(fake.callsOf("survey_analyze")).toHaveLength(0);
  });

  it("asks for no analysis of a survey without flights", async () => {
    const fake = install({ handlers: { survey_get: () => makeSurvey() } });
    await openSurvey("o1", "s1");
    expect(fake.callsOf("survey_analyze")).toHaveLength(0);
  });
});

describe("setSurvey", () => {
  const analysed = (survey: Survey) => {
    appStore.set({ survey, analysis: makeAnalysis(survey), selected: { flight: 0, index: 1 }, mapSnapshot: "data:m" });
  };

  it.each<[string, (s: Survey) => Survey, boolean]>([
    ["a new title", (s) => ({ ...s, title: "Повторное" }), false],
    ["new act details", (s) => ({ ...s, details: { ...s.details, customer: "ООО «Газ»" } }), false],
    ["a new date", (s) => ({ ...s, date: "2024-03-08" }), false],
    ["one more photo", (s) => ({ ...s, photos: [...s.photos, "20240307100000.jpg"] }), true],
    ["one more flight", (s) => ({ ...s, flights: [...s.flights, makeFlight("c.csv")] }), true],
    ["a settings change", (s) => ({ ...s, settings: { ...s.settings, levels: { elevated: 50, high: 1000 } } }), true],
  ])("with %s re-analyses: %s", async (_name, change, reanalyses) => {
    const fake = install({ handlers: { survey_analyze: () => makeAnalysis(surveyA) } });
    analysed(surveyA);
    const next = change(surveyA);
    setSurvey(next);
    expect(appStore.get().survey).toBe(next);
    if (reanalyses) {
      expect(appStore.get()).toMatchObject({ selected: null, mapSnapshot: null });
      expect(appStore.get().analysis).toBeNull();
      await flush();
      expect(fake.callsOf("survey_analyze")).toHaveLength(1);
      expect(appStore.get().analysis).not.toBeNull();
    } else {
      expect(appStore.get().analysis).not.toBeNull();
      expect(appStore.get().selected).toEqual({ flight: 0, index: 1 });
      expect(fake.callsOf("survey_analyze")).toHaveLength(0);
    }
  });

  it("leaves a changed survey without flights without analysis", async () => {
    const fake = install({ handlers: { survey_analyze: () => makeAnalysis(surveyA) } });
    analysed(surveyA);
    setSurvey({ ...surveyA, flights: [] });
    await flush();
    expect(appStore.get().analysis).toBeNull();
    expect(fake.callsOf("survey_analyze")).toHaveLength(0);
  });
});

describe("analyze", () => {
  it("sends the survey's ids and shows a failure in the banner", async () => {
    const fake = install({ handlers: { survey_analyze: () => Promise.reject("Файл хранилища повреждён (x): y") } });
    appStore.set({ survey: surveyA });
    await analyze();
    expect(fake.callsOf("survey_analyze")[0]!.args).toEqual({ objectId: surveyA.object_id, surveyId: "sA" });
    expect(appStore.get()).toMatchObject({ error: "Файл хранилища повреждён (x): y", analyzing: false, analysis: null });
  });

  it("overlapping analyses keep analyzing set until the last one ends; the last to arrive wins", async () => {
    const answers: Array<ReturnType<typeof deferred<SurveyAnalysis>>> = [];
    install({
      handlers: {
        survey_analyze: () => {
          const d = deferred<SurveyAnalysis>();
          answers.push(d);
          return d.promise;
        },
      },
    });
    appStore.set({ survey: surveyA });
    const first = analyze();
    const second = analyze();
    const late = makeAnalysis(surveyA);
    answers[1]!.resolve(makeAnalysis(surveyA));
    await second;
    expect(appStore.get().analyzing).toBe(true);
    answers[0]!.resolve(late);
    await first;
    expect(appStore.get()).toMatchObject({ analyzing: false, analysis: late });
  });

  it("does nothing without a survey", async () => {
    const fake = install();
    await analyze();
    expect(fake.calls).toHaveLength(0);
  });
});

describe("closeSurvey and setView", () => {
  it("closeSurvey keeps the error, setView clears it", () => {
    appStore.set({ survey: surveyA, objectId: "o1", view: "report", analysis: makeAnalysis(surveyA), mapSnapshot: "d" });
    setError("Ошибка доступа к хранилищу: нет места");
    closeSurvey();
    expect(appStore.get()).toMatchObject({
      survey: null,
      objectId: null,
      analysis: null,
      selected: null,
      mapSnapshot: null,
      view: "objects",
      error: "Ошибка доступа к хранилищу: нет места",
    });
    setView("objects");
    expect(appStore.get().error).toBeNull();
  });
});

describe("preferences", () => {
  it("loadPrefs keeps the answer; a failure goes to the banner", async () => {
    const prefs = makePrefs();
    install({ handlers: { prefs_get: () => prefs } });
    await loadPrefs();
    expect(appStore.get().prefs).toEqual(prefs);
    install({ handlers: { prefs_get: () => Promise.reject("Файл хранилища повреждён (prefs.json): x") } });
    await loadPrefs();
    expect(appStore.get()).toMatchObject({ prefs, error: "Файл хранилища повреждён (prefs.json): x" });
  });

  it("a failed savePrefs answers false and keeps prefs", async () => {
    const held = makePrefs();
    appStore.set({ prefs: held });
    const fake = install({ handlers: { prefs_save: () => Promise.reject("Ошибка доступа к хранилищу: только чтение") } });
    const next = makePrefs({ display_utc_offset_minutes: 0 });
    expect(await savePrefs(next)).toBe(false);
    expect(appStore.get()).toMatchObject({ prefs: held, error: "Ошибка доступа к хранилищу: только чтение" });
    expect(fake.callsOf("prefs_save")[0]!.args).toEqual({ prefs: next });

    fake.handle("prefs_save", () => null);
    expect(await savePrefs(next)).toBe(true);
    expect(appStore.get().prefs).toBe(next);
  });
});

describe("select", () => {
  it("sets and clears the selected reading", () => {
    select({ flight: 1, index: 7 });
    expect(appStore.get().selected).toEqual({ flight: 1, index: 7 });
    select(null);
    expect(appStore.get().selected).toBeNull();
  });
});
