import { describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakeOptions, type FakePlatform, type Handler } from "../../platform/fake";
import { makeSite, makeSurvey } from "../../platform/fixtures";
import type { ObjectEntry, SiteObject, SurveyBrief } from "../../records";
import { appStore } from "../../state/store";
import { localDate } from "./dialogs";
import { ObjectsScreen, filterEntries, firstPaintCount, siteDeleteQuestion } from "./ObjectsScreen";

function brief(id: string, over: Partial<SurveyBrief> = {}): SurveyBrief {
  return { id, date: "2024-03-07", title: "", flights: 0, photos: 0, ...over };
}

function entry(id: string, site: Partial<SiteObject> = {}, surveys: SurveyBrief[] = []): ObjectEntry {
  return { object: makeSite({ id, name: `Объект ${id}`, ...site }), surveys };
}

function install(entries: ObjectEntry[], options: FakeOptions = {}): FakePlatform {
  const fake = createFakePlatform({
    ...options,
    handlers: { objects_list: () => entries, tracks_list: () => [], ...options.handlers },
  });
  setPlatform(fake);
  return fake;
}

async function show() {
  render(<ObjectsScreen />);
  await act(async () => {});
}

const SITES = [
  entry("o1", { name: "ГРС «Северная»", location: "Колпино, км 3", owner: "Газпром" }),
  entry("o2", { name: "Газопровод Ям-Ижора", location: "", owner: "" }),
  entry("o3", { name: "Полигон", location: "", owner: "ООО «Трасса»" }),
  entry("o4", { name: "Площадка", location: "Тосно", owner: "" }),
];

describe("search", () => {
  it.each([
    ["  ГРС  ", ["o1"]],
    ["км 3 газпром", ["o1"]],
    ["ТОСНО", ["o4"]],
    ["", ["o1", "o2", "o3", "o4"]],
    ["нет такого", []],
  ])("%j finds %j", (query, ids) => {
    expect(filterEntries(SITES, query).map((e) => e.object.id)).toEqual(ids);
  });

  it.each([
    [3, false],
    [4, true],
  ])("with %i sites the search field shows: %s", async (count, shown) => {
    install(SITES.slice(0, count));
    await show();
    expect(screen.queryByPlaceholderText("название, адрес") !== null).toBe(shown);
  });

  it("filters the cards as the user types; a card shown again reloads its routes", async () => {
    const fake = install(SITES);
    await show();
    fireEvent.change(screen.getByPlaceholderText("название, адрес"), { target: { value: " ПОЛИГОН " } });
    await act(async () => {});
    expect(screen.getByTestId("site-o1").hidden).toBe(true);
    expect(screen.getByTestId("site-o3").hidden).toBe(false);
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual(["Полигон"]);
    const routeLoads = (id: string) => fake.callsOf("tracks_list").filter((c) => c.args.objectId === id).length;
    expect([routeLoads("o1"), routeLoads("o3")]).toEqual([1, 1]);
    fireEvent.change(screen.getByPlaceholderText("название, адрес"), { target: { value: "" } });
    await act(async () => {});
    expect(screen.getByTestId("site-o1").hidden).toBe(false);
    expect([routeLoads("o1"), routeLoads("o3")]).toEqual([2, 1]);
  });
});

describe("ObjectsScreen", () => {
  it("forgets the search text when deletions hide the field", async () => {
    let entries = SITES;
    const fake = install([], { messages: ["Удалить"], handlers: { objects_list: () => entries, object_delete: () => null } });
    void fake;
    await show();
    fireEvent.change(screen.getByPlaceholderText("название, адрес"), { target: { value: "Полигон" } });
    entries = SITES.slice(1);
    fireEvent.click(within(screen.getByTestId("site-o3")).getByRole("button", { name: "Удалить" }));
    await act(async () => {});
    expect(screen.queryByPlaceholderText("название, адрес")).toBeNull();
    expect(["o2", "o3", "o4"].map((id) => screen.getByTestId(`site-${id}`).hidden)).toEqual([false, false, false]);
  });

  it("shows Загрузка… before the first answer, then the empty card", async () => {
    let answer: (e: ObjectEntry[]) => void = () => {};
    install([], { handlers: { objects_list: () => new Promise((r) => (answer = r)) } });
    render(<ObjectsScreen />);
    expect(screen.getByText("Загрузка…")).toBeTruthy();
    await act(async () => answer([]));
    expect(screen.getByText("Объектов пока нет")).toBeTruthy();
  });

  it("a failed list keeps the entries on screen and shows the banner", async () => {
    let fail = false;
    const fake = install([SITES[0]!], {
      handlers: { objects_list: () => (fail ? Promise.reject("Хранилище недоступно") : [SITES[0]!]) },
    });
    await show();
    fail = true;
    fake.handle("object_delete", () => null);
    fireEvent.click(screen.getByRole("button", { name: "Удалить" }));
    await act(async () => {});
    expect(fake.callsOf("objects_list")).toHaveLength(2);
    expect(screen.getByTestId("site-o1").hidden).toBe(false);
    expect(appStore.get().error).toBe("Хранилище недоступно");
  });

  it("shows where the site is, the surveys, and names as text", async () => {
    install([
      entry("o1", { name: "<b>ГРС</b>", location: "", owner: "" }, [
        brief("s1", { title: "<i>весна</i>", flights: 2, photos: 7 }),
        brief("s2", { date: "2024-01-02" }),
      ]),
      entry("o2", { owner: "Газпром" }),
      entry("o3", { name: "Ж".repeat(400), location: "Тосно", owner: "Газпром" }),
    ]);
    await show();
    const first = screen.getByTestId("site-o1");
    expect(within(first).getByText("<b>ГРС</b>")).toBeTruthy();
    expect(within(first).getByText("Местоположение не указано")).toBeTruthy();
    expect(within(first).getByText("<i>весна</i>")).toBeTruthy();
    expect(within(first).getByText("без названия")).toBeTruthy();
    expect(within(first).getByText("02.01.2024")).toBeTruthy();
    expect(first.querySelector("b, i")).toBeNull();
    expect(within(screen.getByTestId("site-o2")).getByText("Газпром")).toBeTruthy();
    expect(within(screen.getByTestId("site-o2")).getByText("Обследований пока нет.")).toBeTruthy();
    const long = within(screen.getByTestId("site-o3")).getByText("Ж".repeat(400));
    expect(long.className).toContain("[overflow-wrap:anywhere]");
    expect(within(screen.getByTestId("site-o3")).getByText("Тосно · Газпром")).toBeTruthy();
  });

  it.each([
    [0, "Удалить объект «А»?"],
    [1, "Удалить объект «А» и 1 обследование вместе с загруженными файлами и снимками? Это не отменить."],
    [2, "Удалить объект «А» и 2 обследования вместе с загруженными файлами и снимками? Это не отменить."],
    [5, "Удалить объект «А» и 5 обследований вместе с загруженными файлами и снимками? Это не отменить."],
    [11, "Удалить объект «А» и 11 обследований вместе с загруженными файлами и снимками? Это не отменить."],
    [21, "Удалить объект «А» и 21 обследование вместе с загруженными файлами и снимками? Это не отменить."],
  ])("asks before deleting a site with %i surveys", (n, text) => {
    expect(siteDeleteQuestion("А", n)).toBe(text);
  });

  it.each([
    ["OK", "Удалить", 1, 2],
    ["Отмена", "Отмена", 0, 1],
  ])("deleting a site after %s", async (_name, answer, deletes, lists) => {
    const fake = install([entry("o1", { name: "А" }, [brief("s1"), brief("s2")])], { messages: [answer] });
    fake.handle("object_delete", () => null);
    await show();
    fireEvent.click(within(screen.getByTestId("site-o1")).getAllByRole("button", { name: "Удалить" })[0]!);
    await act(async () => {});
    expect(fake.dialogCalls[0]!.text).toBe(siteDeleteQuestion("А", 2));
    expect(fake.callsOf("object_delete").map((c) => c.args)).toEqual(deletes ? [{ id: "o1" }] : []);
    expect(fake.callsOf("objects_list")).toHaveLength(lists);
  });

  it("deletes a survey after its question; a failure goes to the banner without a reload", async () => {
    const fake = install([entry("o1", {}, [brief("s1", { date: "2024-03-07" })])], {
      handlers: { survey_delete: () => Promise.reject("Обследование занято") },
    });
    await show();
    const row = screen.getByText("07.03.2024").closest("tr")!;
    fireEvent.click(within(row).getByRole("button", { name: "Удалить" }));
    await act(async () => {});
    expect(fake.dialogCalls[0]!.text).toBe(
      "Удалить обследование 07.03.2024 вместе с загруженными файлами и снимками? Это не отменить.",
    );
    expect(fake.callsOf("survey_delete")[0]!.args).toEqual({ objectId: "o1", surveyId: "s1" });
    expect(appStore.get().error).toBe("Обследование занято");
    expect(fake.callsOf("objects_list")).toHaveLength(1);
  });

  it.each([
    [0, "data"],
    [3, "analysis"],
  ])("Открыть on a survey with %i flights goes to %s", async (flights, view) => {
    const fake = install([entry("o1", {}, [brief("s1", { flights })])]);
    fake.handle("survey_get", () => makeSurvey({ id: "s1", object_id: "o1" }));
    fake.handle("survey_analyze", () => new Promise(() => {}));
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Открыть" }));
    await act(async () => {});
    expect(fake.callsOf("survey_get")[0]!.args).toEqual({ objectId: "o1", surveyId: "s1" });
    expect(appStore.get().view).toBe(view);
  });

  it.each([
    ["the button", (input: HTMLElement) => fireEvent.click(screen.getByRole("button", { name: "Создать объект" })) && input],
    ["Enter", (input: HTMLElement) => fireEvent.keyDown(input, { key: "Enter" })],
  ])("a blank name sends nothing from %s", async (_name, press) => {
    const fake = install([]);
    await show();
    const input = screen.getByPlaceholderText("Например: газопровод Колпино — Ям-Ижора, км 3–7");
    fireEvent.change(input, { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Создать объект" }) as HTMLButtonElement).disabled).toBe(true);
    press(input);
    await act(async () => {});
    expect(fake.callsOf("object_create")).toEqual([]);
  });

  it("creates a site with the typed name, reloads, then asks for its first survey", async () => {
    const created = makeSite({ id: "o9", name: "Новый" });
    const fake = install([], { handlers: { object_create: () => created } });
    await show();
    const input = screen.getByPlaceholderText("Например: газопровод Колпино — Ям-Ижора, км 3–7") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "  Новый " } });
    fireEvent.keyDown(input, { key: "Enter" });
    await act(async () => {});
    expect(fake.callsOf("object_create")[0]!.args).toEqual({ name: "  Новый " });
    expect(input.value).toBe("");
    expect(fake.callsOf("objects_list")).toHaveLength(2);
    expect(screen.getByRole("dialog").textContent).toContain("Новое обследование — Новый");
  });

  it("a failed create keeps the name and opens no dialog", async () => {
    const fake = install([], { handlers: { object_create: () => Promise.reject("Укажите название объекта.") } });
    await show();
    const input = screen.getByPlaceholderText("Например: газопровод Колпино — Ям-Ижора, км 3–7") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "Х" } });
    fireEvent.click(screen.getByRole("button", { name: "Создать объект" }));
    await act(async () => {});
    expect(input.value).toBe("Х");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(appStore.get().error).toBe("Укажите название объекта.");
    expect(fake.callsOf("objects_list")).toHaveLength(1);
  });

  it("edits a site: the whole record goes back, a failure stays in the dialog, a success closes and reloads", async () => {
    let fail = true;
    const site = makeSite({ id: "o1", name: "А", created: "2024-01-01T00:00:00Z" });
    const fake = install([{ object: site, surveys: [] }], {
      handlers: { object_save: () => (fail ? Promise.reject("Укажите название объекта.") : null) },
    });
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Изменить" }));
    fireEvent.change(screen.getByLabelText(/^Местоположение/), { target: { value: "Тосно" } });
    fireEvent.click(screen.getByRole("button", { name: "Сохранить" }));
    await act(async () => {});
    expect(fake.callsOf("object_save")[0]!.args).toEqual({ object: { ...site, location: "Тосно" } });
    expect(within(screen.getByRole("dialog")).getByText("Укажите название объекта.")).toBeTruthy();
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Сохранить" }));
    await act(async () => {});
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.callsOf("objects_list")).toHaveLength(2);
  });

  it("creates a survey on today's local date and opens its data", async () => {
    const fake = install([entry("o1", { name: "А" })], {
      handlers: {
        survey_create: () => makeSurvey({ id: "s5", object_id: "o1" }),
        survey_get: () => makeSurvey({ id: "s5", object_id: "o1" }),
      },
    });
    await show();
    fireEvent.click(screen.getByRole("button", { name: "Новое обследование" }));
    const date = screen.getByLabelText(/^Дата обследования/) as HTMLInputElement;
    expect(date.value).toBe(localDate());
    fireEvent.change(screen.getByLabelText(/^Название/), { target: { value: " плановое " } });
    fireEvent.change(date, { target: { value: "" } });
    const createButton = screen.getByRole("button", { name: "Создать и загрузить данные" }) as HTMLButtonElement;
    expect(createButton.disabled).toBe(true);
    fireEvent.change(date, { target: { value: "2024-03-08" } });
    fireEvent.click(createButton);
    await act(async () => {});
    expect(fake.callsOf("survey_create")[0]!.args).toEqual({ objectId: "o1", date: "2024-03-08", title: " плановое " });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(appStore.get()).toMatchObject({ view: "data", objectId: "o1" });
    expect(appStore.get().survey?.id).toBe("s5");
  });
});

describe("localDate", () => {
  it("reads the computer's own clock, not UTC", () => {
    // Half past midnight local time: in Vladivostok the UTC date is still the day before.
    expect(localDate(new Date(2024, 2, 7, 0, 30))).toBe("2024-03-07");
    expect(localDate(new Date(2024, 11, 31, 23, 59))).toBe("2024-12-31");
  });
});

describe("RouteStrip", () => {
  const track = (id: string, source: string) => ({ id, name: source, source, lines: [], points: [] });

  it("imports the files one after another: added, need_crs, failure", async () => {
    const order: string[] = [];
    let routes = [track("t1", "old.kml")];
    const fake = install([entry("o1")], {
      opens: [["/r/a.kml", "/r/b.dxf", "/r/c.shp"]],
      handlers: {
        tracks_list: () => routes,
        track_import: async (args) => {
          order.push(`start ${String(args.path)}`);
          await Promise.resolve();
          order.push(`end ${String(args.path)}`);
          if (args.path === "/r/a.kml") {
            routes = [...routes, track("t2", "a.kml")];
            return { kind: "added", track: track("t2", "a.kml") };
          }
          if (args.path === "/r/b.dxf") return { kind: "need_crs", message: "В файле «b.dxf» нет сведений о системе координат — укажите её." };
          throw "Тип фигур 31 в шейп-файле не поддерживается.";
        },
      },
    });
    await show();
    fireEvent.click(screen.getByRole("button", { name: "+ загрузить схему (KML, SHP, DXF…)" }));
    await act(async () => {});
    expect(fake.dialogCalls[0]!.options).toEqual({
      multiple: true,
      title: "Схема трассы",
      filters: [
        { name: "Схемы трасс", extensions: ["kml", "kmz", "geojson", "json", "shp", "dxf", "KML", "KMZ", "GEOJSON", "JSON", "SHP", "DXF"] },
      ],
    });
    expect(order).toEqual(["start /r/a.kml", "end /r/a.kml", "start /r/b.dxf", "end /r/b.dxf", "start /r/c.shp", "end /r/c.shp"]);
    expect(fake.calls.map((c) => c.command)).toEqual([
      "objects_list",
      "tracks_list",
      "track_import",
      "tracks_list",
      "track_import",
      "track_import",
    ]);
    for (const call of fake.callsOf("track_import")) {
      expect(call.args.options).toEqual({ crs: { kind: "auto" }, swap_axes: false });
      expect(call.args.objectId).toBe("o1");
    }
    expect(screen.getByText("a.kml")).toBeTruthy();
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("В файле «b.dxf» нет сведений о системе координат — укажите её.")).toBeTruthy();
    expect(within(dialog).getByText("/r/b.dxf")).toBeTruthy();
    expect(appStore.get().error).toBe("Тип фигур 31 в шейп-файле не поддерживается.");
  });

  it("a cancelled file dialog sends nothing", async () => {
    const fake = install([entry("o1")], { opens: [null] });
    await show();
    fireEvent.click(screen.getByRole("button", { name: "+ загрузить схему (KML, SHP, DXF…)" }));
    await act(async () => {});
    expect(fake.callsOf("track_import")).toEqual([]);
  });

  async function openCrsDialog(importer: Handler) {
    const fake = install([entry("o1")], { opens: ["/r/b.dxf"], handlers: { track_import: importer } });
    await show();
    fireEvent.click(screen.getByRole("button", { name: "+ загрузить схему (KML, SHP, DXF…)" }));
    await act(async () => {});
    return fake;
  }

  const needCrs = { kind: "need_crs", message: "Укажите систему." };

  it.each<[string, (dialog: HTMLElement) => void, unknown]>([
    ["an empty zone", () => {}, { crs: { kind: "gauss_kruger", datum: "sk42", zone: null }, swap_axes: false }],
    [
      "zone 3.6 in СК-95 with swapped axes",
      (d) => {
        fireEvent.change(within(d).getByLabelText(/^Система/), { target: { value: "sk95" } });
        fireEvent.change(within(d).getByLabelText(/^ЗонаПусто/), { target: { value: "3,6" } });
        fireEvent.click(within(d).getByLabelText(/поменять оси/));
      },
      { crs: { kind: "gauss_kruger", datum: "sk95", zone: 4 }, swap_axes: true },
    ],
    [
      "a PROJ text as typed",
      (d) => {
        fireEvent.click(within(d).getByLabelText("Местная система (МСК) — строка PROJ"));
        fireEvent.change(within(d).getByLabelText("Строка PROJ"), { target: { value: " +proj=tmerc +lon_0=38 " } });
      },
      { crs: { kind: "proj", definition: " +proj=tmerc +lon_0=38 " }, swap_axes: false },
    ],
    [
      "WGS-84, after the zone was typed",
      (d) => {
        fireEvent.change(within(d).getByLabelText(/^ЗонаПусто/), { target: { value: "7" } });
        fireEvent.click(within(d).getByLabelText("Широта и долгота WGS-84"));
      },
      { crs: { kind: "wgs84" }, swap_axes: false },
    ],
  ])("RouteCrsDialog sends %s", async (_name, choose, options) => {
    const fake = await openCrsDialog((args) => (args.options as { crs: { kind: string } }).crs.kind === "auto" ? needCrs : { kind: "added", track: track("t1", "b.dxf") });
    const dialog = screen.getByRole("dialog");
    choose(dialog);
    fireEvent.click(within(dialog).getByRole("button", { name: "Загрузить" }));
    await act(async () => {});
    expect(fake.callsOf("track_import")[1]!.args).toEqual({ objectId: "o1", path: "/r/b.dxf", options });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("keeps each mode's fields, disables Загрузить for a blank PROJ, stays open on need_crs and on failure", async () => {
    let answers: unknown[] = [needCrs, { kind: "need_crs", message: "Опять не то." }, "fail"];
    const fake = await openCrsDialog(() => {
      const next = answers.shift();
      if (next === "fail") throw "Система координат не распознана: +proj=bad";
      return next;
    });
    const dialog = () => screen.getByRole("dialog");
    fireEvent.change(within(dialog()).getByLabelText(/^ЗонаПусто/), { target: { value: "12" } });
    fireEvent.click(within(dialog()).getByLabelText("Местная система (МСК) — строка PROJ"));
    const load = () => within(dialog()).getByRole("button", { name: "Загрузить" }) as HTMLButtonElement;
    expect(load().disabled).toBe(true);
    fireEvent.change(within(dialog()).getByLabelText("Строка PROJ"), { target: { value: "   " } });
    expect(load().disabled).toBe(true);
    fireEvent.click(within(dialog()).getByLabelText("Зона Гаусса — Крюгера"));
    expect((within(dialog()).getByLabelText(/^ЗонаПусто/) as HTMLInputElement).value).toBe("12");
    expect(load().disabled).toBe(false);
    fireEvent.click(load());
    await act(async () => {});
    expect(within(dialog()).getByText("Опять не то.")).toBeTruthy();
    expect((within(dialog()).getByLabelText(/^ЗонаПусто/) as HTMLInputElement).value).toBe("12");
    fireEvent.click(load());
    await act(async () => {});
    expect(within(dialog()).getByText("Опять не то.")).toBeTruthy();
    expect(appStore.get().error).toBe("Система координат не распознана: +proj=bad");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Отмена" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(fake.callsOf("track_import")).toHaveLength(3);
    answers = [];
  });

  it("removes a route after the question and reloads, also after a failure", async () => {
    const fake = install([entry("o1")], {
      messages: ["Убрать"],
      handlers: {
        tracks_list: () => [track("t1", "<b>трасса</b>.kml")],
        track_delete: () => Promise.reject("Трасса занята"),
      },
    });
    await show();
    expect(screen.getByText("<b>трасса</b>.kml")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Убрать трассу" }));
    await act(async () => {});
    expect(fake.dialogCalls[0]).toMatchObject({ text: "Убрать трассу «<b>трасса</b>.kml» из объекта?", options: { okLabel: "Убрать" } });
    expect(fake.callsOf("track_delete")[0]!.args).toEqual({ objectId: "o1", trackId: "t1" });
    expect(fake.callsOf("tracks_list")).toHaveLength(2);
    expect(appStore.get().error).toBe("Трасса занята");
  });

  it("without routes says so", async () => {
    install([entry("o1")]);
    await show();
    expect(screen.getByText("не загружена — на карте и в акте будет без трубы")).toBeTruthy();
  });
});


describe("a long list", () => {
  const many = (count: number, surveys: number) =>
    Array.from({ length: count }, (_, i) =>
      entry(`o${i}`, {}, Array.from({ length: surveys }, (_, j) => brief(`s${i}-${j}`))),
    );

  it.each([
    [200, 20, 3],
    [50, 0, 20],
    [2, 0, 2],
    [1, 300, 1],
    [0, 0, 0],
  ])("%i sites of %i surveys paint %i cards first", (count, surveys, first) => {
    expect(firstPaintCount(many(count, surveys))).toBe(first);
  });

  it("shows every card once the background render ends", async () => {
    install(many(12, 20));
    await show();
    // Counted by a plain query: role queries over hundreds of rows are slow in jsdom.
    expect(document.querySelectorAll("[data-testid^=site-]")).toHaveLength(12);
    expect(screen.getAllByText("Новое обследование")).toHaveLength(12);
  });
});
