import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { makeMapsState } from "../../maps/testing";
import { instances } from "../../map/fakeMapLibre";
import type { MapApi } from "../../map/mapApi";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakePlatform } from "../../platform/fake";
import { makeAnalysis, makeFlight, makeFlightView, makeHotspot, makePoint, makePrefs, makeSurvey } from "../../platform/fixtures";
import type { Hotspot, Survey, SurveyAnalysis } from "../../records";
import { appStore } from "../../state/store";
import { AnalysisScreen } from "./AnalysisScreen";

vi.mock("maplibre-gl", () => import("../../map/fakeMapLibre"));

const T = Date.UTC(2024, 2, 7, 7, 0, 0);

// Each hotspot's peak 500 ppm·m a number, a second apart, ±4 m.
const hotspot = (number: number, over: Partial<Hotspot> = {}): Hotspot =>
  makeHotspot(number, { peak_ppm_m: 500 * number, peak_time: new Date(T + number * 1000).toISOString(), uncertainty_m: 4, ...over });

let fake: FakePlatform;
let flyTo: ReturnType<typeof vi.fn<(lat: number, lon: number, zoom?: number) => void>>;

function open(flights: number, edit: (a: SurveyAnalysis) => void = () => {}) {
  const survey = makeSurvey({ flights: Array.from({ length: flights }, (_, i) => makeFlight(`f${i}.blv`)) });
  const analysis = makeAnalysis(survey);
  edit(analysis);
  appStore.set({ survey, objectId: survey.object_id, analysis, prefs: makePrefs(), view: "analysis" });
  flyTo = vi.fn<(lat: number, lon: number, zoom?: number) => void>();
  const mapApi: { current: MapApi | null } = { current: null };
  const view = render(<AnalysisScreen mapApi={mapApi} />);
  // The map fills the handle; the tests watch its flights.
  mapApi.current = { snapshot: () => null, flyTo };
  act(() => instances.at(-1)?.fire("load"));
  return { survey, analysis, view, mapApi };
}

beforeEach(() => {
  instances.length = 0;
  fake = createFakePlatform({ handlers: { maps_state: () => makeMapsState() } });
  setPlatform(fake);
});

const key = (k: string, target: Element | Window = window) => act(() => void fireEvent.keyDown(target, { key: k }));

describe("AnalysisScreen", () => {
  it("waits for the analysis, or offers to load data", () => {
    appStore.set({ survey: makeSurvey(), objectId: "o1", analyzing: true });
    const view = render(<AnalysisScreen mapApi={{ current: null }} />);
    expect(screen.getByText("Чтение записей и поиск очагов…")).toBeTruthy();
    act(() => appStore.set({ analyzing: false }));
    fireEvent.click(screen.getByText("Загрузить данные"));
    expect(appStore.get().view).toBe("data");
    view.unmount();
  });

  it("opens three flights filtered to the first, and shows all with the gradient", () => {
    open(3);
    const mapSelect = screen.getByTitle("Какой полёт показать на карте") as HTMLSelectElement;
    expect(mapSelect.value).toBe("0");
    expect(within(mapSelect).getAllByRole("option").map((o) => o.textContent)).toEqual([
      "Полёт 1. 10:00–10:00 · f0.blv",
      "Полёт 2. 10:00–10:00 · f1.blv",
      "Полёт 3. 10:00–10:00 · f2.blv",
      "Все полёты (3)",
    ]);
    expect(screen.getByText("Записей").nextSibling!.textContent).toBe("10");
    expect(instances[0]!.options.bounds).toBeDefined();
    fireEvent.change(mapSelect, { target: { value: "all" } });
    expect(screen.getByText("Записей").nextSibling!.textContent).toBe("30");
    expect(screen.getByTestId("flight-swatch").style.background).toContain("linear-gradient");
  });

  it("shows no flight selectors for one flight", () => {
    open(1);
    expect(screen.queryByTitle("Какой полёт показать на карте")).toBeNull();
    expect(screen.queryAllByRole("combobox")).toEqual([]);
  });

  it("counts 0 records as 0 (0 %)", () => {
    open(1, (a) => {
      a.flights[0] = makeFlightView("f0.blv", []);
    });
    expect(screen.getByText("Достоверных").nextSibling!.textContent).toBe("0 (0 %)");
  });

  it("steps through three hotspots with ArrowDown and back with ArrowUp", () => {
    open(1, (a) => {
      a.search.hotspots = [hotspot(1), hotspot(2), hotspot(3)];
    });
    const place = () => screen.getByText(/из 3$/).textContent;
    key("ArrowUp");
    expect(appStore.get().selected).toBeNull();
    key("ArrowDown");
    expect(screen.getByText("Очаг № 1")).toBeTruthy();
    expect(appStore.get().selected).toEqual({ flight: 0, index: 0 });
    key("ArrowDown");
    key("ArrowDown");
    expect(place()).toBe("3 из 3");
    key("ArrowDown");
    expect(place()).toBe("3 из 3");
    key("ArrowUp");
    expect(place()).toBe("2 из 3");
    expect(appStore.get().selected).toEqual({ flight: 0, index: 1 });
    expect(flyTo).toHaveBeenLastCalledWith(55.75, 37.61, 18);
  });

  it("leaves arrow keys typed into a selector to the selector", () => {
    open(3, (a) => {
      a.search.hotspots = [hotspot(1)];
    });
    const mapSelect = screen.getByTitle("Какой полёт показать на карте");
    mapSelect.focus();
    key("ArrowDown", mapSelect);
    expect(appStore.get().selected).toBeNull();
  });

  it("shows the reading's photo within 15 s and steps to the nearest ones otherwise", () => {
    open(1, (a) => {
      a.photos = [
        { file_name: "near.jpg", time: new Date(T + 1000 + 14000).toISOString(), flight: 0, seq: 9, lat: 55.7, lon: 37.6 },
        { file_name: "far.jpg", time: new Date(T + 10000 + 15001).toISOString(), flight: 0, seq: 10, lat: 55.7, lon: 37.6 },
      ];
    });
    // Reading 1 (seq 1) is at T + 1 s: near.jpg is 14 s away.
    act(() => appStore.set({ selected: { flight: 0, index: 0 } }));
    expect(screen.getByText(/^near\.jpg · /)).toBeTruthy();
    expect(screen.getByText("1 из 2")).toBeTruthy();
    // Reading 10 is at T + 10 s: near.jpg 5 s before it.
    act(() => appStore.set({ selected: { flight: 0, index: 9 } }));
    expect(screen.getByText(/^near\.jpg · /)).toBeTruthy();
    key("ArrowRight");
    expect(appStore.get().selected).toEqual({ flight: 0, index: 9 });
    expect(screen.getByText(/^far\.jpg · /)).toBeTruthy();
    expect(flyTo).toHaveBeenCalledWith(55.7, 37.6, 18);
  });

  it("says there is no photo within 15 s", () => {
    open(1, (a) => {
      a.photos = [{ file_name: "late.jpg", time: new Date(T + 1000 + 15001).toISOString(), flight: 0, seq: 10, lat: 55.7, lon: 37.6 }];
    });
    act(() => appStore.set({ selected: { flight: 0, index: 0 } }));
    expect(screen.getByText("Снимка в пределах 15 секунд нет.")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Ближайший снимок позже (→)"));
    expect(screen.getByText(/^late\.jpg · /)).toBeTruthy();
  });

  it("moves the chart to a selected reading's flight and clears another flight's selection on a map choice", () => {
    open(3);
    const mapSelect = screen.getByTitle("Какой полёт показать на карте");
    fireEvent.change(mapSelect, { target: { value: "all" } });
    act(() => appStore.set({ selected: { flight: 2, index: 3 } }));
    const chartSelect = screen.getAllByRole("combobox")[1] as HTMLSelectElement;
    expect(chartSelect.value).toBe("2");
    expect(screen.getByText("Запись №").nextSibling!.textContent).toBe("4");
    fireEvent.change(mapSelect, { target: { value: "1" } });
    expect(appStore.get().selected).toBeNull();
    expect(chartSelect.value).toBe("1");
    expect(screen.getByText("Щёлкните точку на карте или на графике.")).toBeTruthy();
  });

  it("moves the map's filter with the chart's flight and keeps the selection", () => {
    open(3);
    act(() => appStore.set({ selected: { flight: 0, index: 3 } }));
    const chartSelect = screen.getAllByRole("combobox")[1] as HTMLSelectElement;
    fireEvent.change(chartSelect, { target: { value: "2" } });
    expect((screen.getByTitle("Какой полёт показать на карте") as HTMLSelectElement).value).toBe("2");
    expect(chartSelect.value).toBe("2");
    expect(appStore.get().selected).toEqual({ flight: 0, index: 3 });
  });

  it("clears the panel when the selected index vanished with a new analysis", () => {
    const { survey } = open(1);
    act(() => appStore.set({ selected: { flight: 0, index: 9 } }));
    act(() => appStore.set({ analysis: { ...makeAnalysis(survey), flights: [makeFlightView("f0.blv", [makePoint(1)])] } }));
    expect(screen.getByText("Щёлкните точку на карте или на графике.")).toBeTruthy();
  });

  describe("applying settings", () => {
    function applyWith(flag: boolean, update: (args: Record<string, unknown>) => unknown) {
      fake.handle("survey_update", update);
      fake.handle("prefs_save", () => null);
      fake.handle("survey_analyze", () => new Promise(() => {}));
      const opened = open(1);
      fireEvent.click(screen.getByText("Пороги и фильтр"));
      if (flag) fireEvent.click(screen.getByLabelText("использовать и для новых обследований"));
      return opened;
    }
    const updated = (survey: Survey, args: Record<string, unknown>) => ({
      ...survey,
      settings: (args.edit as { settings: Survey["settings"] }).settings,
    });

    it("stores the settings, and the defaults only with the flag", async () => {
      const { survey } = applyWith(true, (args) => updated(appStore.get().survey!, args));
      await act(async () => fireEvent.click(screen.getByText("Применить")));
      expect(fake.callsOf("survey_update")[0]!.args).toEqual({
        objectId: survey.object_id,
        surveyId: survey.id,
        edit: { date: survey.date, title: survey.title, details: survey.details, settings: survey.settings },
      });
      expect(fake.callsOf("prefs_save")).toHaveLength(1);
      expect(screen.queryByText("Пороги и фильтр обследования")).toBeNull();
    });

    it("leaves the preferences without the flag", async () => {
      applyWith(false, (args) => updated(appStore.get().survey!, args));
      await act(async () => fireEvent.click(screen.getByText("Применить")));
      expect(fake.callsOf("prefs_save")).toEqual([]);
    });

    it("keeps the dialog open and shows the failure in the banner", async () => {
      applyWith(true, () => {
        throw "Обследование не найдено.";
      });
      await act(async () => fireEvent.click(screen.getByText("Применить")));
      expect(appStore.get().error).toBe("Обследование не найдено.");
      expect(screen.getByText("Пороги и фильтр обследования")).toBeTruthy();
      expect(fake.callsOf("prefs_save")).toEqual([]);
    });
  });

  it("keeps a non-null picture of the map when it closes", () => {
    const { view } = open(1);
    instances[0]!.canvasUrl = "data:image/jpeg;base64,BBBB";
    view.unmount();
    expect(appStore.get().mapSnapshot).toBe("data:image/jpeg;base64,BBBB");
  });

  it("shows names as text in the lists and the viewer", () => {
    open(1, (a) => {
      a.photos = [{ file_name: "<b>x</b>.jpg", time: new Date(T + 1000).toISOString(), flight: 0, seq: 1, lat: 55.7, lon: 37.6 }];
    });
    const strip = screen.getByAltText("<b>x</b>.jpg");
    fireEvent.click(strip);
    const dialog = screen.getByRole("dialog");
    expect(dialog.querySelector("b")).toBeNull();
    expect(within(dialog).getByText(/^<b>x<\/b>\.jpg · /)).toBeTruthy();
    expect(within(dialog).getByText("← Предыдущий")).toHaveProperty("disabled", true);
  });
});

describe("AnalysisScreen lists", () => {
  beforeEach(() => {
    instances.length = 0;
    fake = createFakePlatform({ handlers: { maps_state: () => makeMapsState() } });
    setPlatform(fake);
  });

  it("describes a hotspot and flies there even when its reading is missing", () => {
    open(3, (a) => {
      a.search.hotspots = [
        hotspot(1, { uncertainty_m: 2.4, track_distance_m: 12, located: "beams", views: 3 }),
        hotspot(2, { peak_flight: 1, peak_seq: 999, level: "high", slant_points: 2, views: 1 }),
      ];
    });
    fireEvent.change(screen.getByTitle("Какой полёт показать на карте"), { target: { value: "all" } });
    expect(screen.getByText("повышенная · 3 точки · ±2 м · 12 м до трассы · полёт 1")).toBeTruthy();
    expect(screen.getByText("место вычислено по наклонному лучу с 3 точек")).toBeTruthy();
    expect(screen.getByText("подтверждён наклонным лучом с 1 точки")).toBeTruthy();
    expect(screen.getByText("Очагов").nextSibling).toHaveProperty("style.color", "rgb(214, 69, 69)");
    act(() => appStore.set({ selected: { flight: 0, index: 2 } }));
    fireEvent.click(screen.getByRole("tab", { name: "Очаги (2)" }));
    fireEvent.click(screen.getByText("подтверждён наклонным лучом с 1 точки"));
    expect(appStore.get().selected).toEqual({ flight: 0, index: 2 });
    expect(flyTo).toHaveBeenCalledWith(55.75, 37.61, 18);
    expect(screen.getByText("Очаг № 2")).toBeTruthy();
  });

  it("says no hotspot was found, in this flight, with the spikes", () => {
    open(3, (a) => {
      a.search.spikes = [{ flight: 0, lat: 55.75, lon: 37.61, ppm_m: 900 }];
    });
    expect(
      screen.getByText("Мест с концентрацией от 100 ppm·m в этом полёте не найдено. Одиночных выбросов: 1 — на карте белые кружки."),
    ).toBeTruthy();
  });

  it("lists the beam rings and goes to one at zoom 16", () => {
    open(1, (a) => {
      a.search.rings = [
        { flight: 0, seq: 4, time: new Date(T).toISOString(), lat: 55.7, lon: 37.5, radius_m: 31.6, peak_ppm_m: 700, points: 2, level: "elevated" },
      ];
    });
    fireEvent.click(screen.getByText("в 32 м от дрона · 2 точки"));
    expect(appStore.get().selected).toEqual({ flight: 0, index: 3 });
    expect(flyTo).toHaveBeenCalledWith(55.7, 37.5, 16);
  });

  it("draws the legend from the levels, the route only with routes", () => {
    open(1, (a) => {
      a.tracks = [{ id: "t", name: "", source: "a.kml", lines: [], points: [] }];
    });
    const legend = screen.getByTestId("map-legend");
    expect(legend.textContent).toContain("фон, до 100");
    expect(legend.textContent).toContain("повышенная, 100–1\u00a0000");
    expect(legend.textContent).toContain("от 5\u00a0000");
    expect(legend.textContent).toContain("трасса");
  });
});

describe("the photo strip", () => {
  beforeEach(() => {
    instances.length = 0;
    setPlatform(createFakePlatform({ handlers: { maps_state: () => makeMapsState() } }));
  });

  it("puts only the thumbnails in view into the page and follows the scroll", () => {
    open(1, (a) => {
      a.photos = Array.from({ length: 600 }, (_, k) => ({
        file_name: `IMG_${k}.jpg`,
        time: new Date(T + k * 1000).toISOString(),
        flight: 0,
        seq: 1,
        lat: 55.7,
        lon: 37.6,
      }));
    });
    const shown = () => screen.getAllByRole("img").map((img) => img.getAttribute("alt"));
    expect(shown().length).toBeLessThan(30);
    expect(shown()[0]).toBe("IMG_0.jpg");
    const strip = screen.getByAltText("IMG_0.jpg").closest("button")!.parentElement!;
    act(() => {
      strip.scrollLeft = 300 * 150;
      strip.dispatchEvent(new Event("scroll"));
    });
    expect(shown()).toContain("IMG_300.jpg");
    expect(shown()).not.toContain("IMG_0.jpg");
  });
});
