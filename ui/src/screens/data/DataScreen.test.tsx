import { describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakeOptions } from "../../platform/fake";
import { makeAnalysis, makeFlight, makeFlightView, makePoint, makePrefs, makeSurvey } from "../../platform/fixtures";
import type { ImportReport, ImportResult, Survey } from "../../records";
import { appStore } from "../../state/store";
import { DataScreen } from "./DataScreen";

const report = (over: Partial<ImportReport> = {}): ImportReport => ({
  flights: [],
  failed: [],
  unknown: [],
  photos_added: 0,
  photos_outside: 0,
  photos_duplicate: 0,
  warnings: [],
  ...over,
});

function open(survey: Survey = makeSurvey(), withAnalysis = true) {
  appStore.set({
    survey,
    objectId: survey.object_id,
    view: "data",
    prefs: makePrefs(),
    analysis: withAnalysis ? makeAnalysis(survey) : null,
  });
  return survey;
}

function withFake(options: FakeOptions) {
  const fake = createFakePlatform({
    ...options,
    handlers: { survey_analyze: () => new Promise(() => {}), ...options.handlers },
  });
  setPlatform(fake);
  return fake;
}

/** A survey_import whose answer the test gives when it wants. */
function heldImport() {
  let answer: (value: ImportResult) => void = () => {};
  let fail: (message: string) => void = () => {};
  const handler = () =>
    new Promise<ImportResult>((resolve, reject) => {
      answer = resolve;
      fail = reject;
    });
  return { handler, answer: (v: ImportResult) => answer(v), fail: (m: string) => fail(m) };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
const bar = () => screen.queryByTestId("import-progress");
const rows = () => screen.getAllByTestId("flight-row");
const cells = (row: HTMLElement) => within(row).getAllByRole("cell").map((cell) => cell.textContent);

describe("DataScreen importing", () => {
  it("listens to progress only while shown", () => {
    const fake = withFake({});
    open();
    const { unmount } = render(<DataScreen />);
    expect(fake.listenerCount("import:progress")).toBe(1);
    unmount();
    expect(fake.listenerCount("import:progress")).toBe(0);
  });

  it("moves the bar with each progress event in order, busy from the call to the answer", async () => {
    const held = heldImport();
    const fake = withFake({ opens: ["/media/card"], handlers: { survey_import: held.handler } });
    const survey = open();
    render(<DataScreen />);
    fireEvent.click(button("Загрузить папку"));
    await waitFor(() => expect(fake.callsOf("survey_import")).toHaveLength(1));
    expect(fake.dialogCalls[0]).toEqual({
      kind: "open",
      options: { directory: true, title: "Папка с карты памяти прибора" },
    });
    expect(fake.callsOf("survey_import")[0]!.args).toEqual({
      request: { object_id: survey.object_id, survey_id: survey.id, folders: ["/media/card"], files: [], profile_id: null },
    });
    expect(appStore.get().isBusy).toBe(true);
    expect(bar()!.textContent).toBe("Загрузка… 0 из 1");
    expect(button("Загрузить папку").disabled).toBe(true);
    expect(button("Добавить файлы").disabled).toBe(true);

    const fill = () => (bar()!.querySelector("[role=progressbar] > div") as HTMLElement).style.width;
    const seen: Array<[string, string]> = [];
    for (const payload of [
      { done: 0, total: 4, current: "a.csv" },
      { done: 1, total: 4, current: "b.csv" },
      { done: 2, total: 4, current: "IMG_20240307_101500.jpg" },
      { done: 4, total: 4, current: "" },
    ]) {
      act(() => void fake.emit("import:progress", payload));
      seen.push([bar()!.textContent!, fill()]);
    }
    expect(seen).toEqual([
      ["Загрузка… a.csv0 из 4", "0%"],
      ["Загрузка… b.csv1 из 4", "25%"],
      ["Загрузка… IMG_20240307_101500.jpg2 из 4", "50%"],
      ["Загрузка… 4 из 4", "100%"],
    ]);
    // A total of 0 fills nothing rather than dividing by it.
    act(() => void fake.emit("import:progress", { done: 0, total: 0, current: "" }));
    expect(fill()).toBe("0%");

    const next = { ...survey, flights: [makeFlight("a.csv")] };
    await act(async () => held.answer({ survey: next, report: report({ flights: [["a.csv", 10]] }) }));
    expect(bar()).toBeNull();
    expect(appStore.get().isBusy).toBe(false);
    expect(appStore.get().survey).toEqual(next);
    expect(screen.getByText("Загружено: 1 полёт, 0 снимков.")).toBeTruthy();
    expect(button("Загрузить папку").disabled).toBe(false);
    // An event after the answer does not bring the bar back.
    act(() => void fake.emit("import:progress", { done: 4, total: 4, current: "" }));
    expect(bar()).toBeNull();
  });

  it("keeps the old report after a failed import, shows the message and clears busy", async () => {
    const fake = withFake({
      opens: ["/card", "/card2"],
      handlers: { survey_import: () => ({ survey: makeSurvey(), report: report({ photos_added: 2 }) }) },
    });
    const survey = open();
    render(<DataScreen />);
    fireEvent.click(button("Загрузить папку"));
    expect(await screen.findByText("Загрузено: 0 полётов, 2 снимка.".replace("Загрузено", "Загружено"))).toBeTruthy();

    fake.handle("survey_import", () => {
      throw "Папка /card2 не читается: Permission denied";
    });
    fireEvent.click(button("Загрузить папку"));
    await waitFor(() => expect(appStore.get().error).toBe("Папка /card2 не читается: Permission denied"));
    expect(appStore.get().isBusy).toBe(false);
    expect(bar()).toBeNull();
    expect(screen.getByText("Загружено: 0 полётов, 2 снимка.")).toBeTruthy();
    expect(appStore.get().survey).toEqual(survey);
  });

  it.each<[string, string, string[] | null]>([
    ["a cancelled folder dialog", "Загрузить папку", null],
    ["a cancelled file dialog", "Добавить файлы", null],
    ["no files chosen", "Добавить файлы", []],
  ])("sends nothing after %s", async (_name, label, chosen) => {
    const fake = withFake({ opens: [chosen], handlers: { survey_import: () => ({}) } });
    open();
    render(<DataScreen />);
    fireEvent.click(button(label));
    await waitFor(() => expect(fake.dialogCalls).toHaveLength(1));
    await act(async () => {});
    expect(fake.callsOf("survey_import")).toHaveLength(0);
    expect(appStore.get().isBusy).toBe(false);
  });

  it("imports chosen files with the one filter", async () => {
    const files = ["/a/LOG.CSV", "/a/IMG_1.JPG"];
    const fake = withFake({ opens: [files], handlers: { survey_import: () => ({ survey: makeSurvey(), report: report() }) } });
    open();
    render(<DataScreen />);
    fireEvent.click(button("Добавить файлы"));
    await waitFor(() => expect(fake.callsOf("survey_import")).toHaveLength(1));
    expect(fake.dialogCalls[0]!.options).toEqual({
      multiple: true,
      title: "Файлы прибора и снимки",
      filters: [{ name: "Записи прибора и снимки", extensions: ["csv", "txt", "jpg", "jpeg", "CSV", "TXT", "JPG", "JPEG"] }],
    });
    expect(fake.callsOf("survey_import")[0]!.args.request).toMatchObject({ folders: [], files, profile_id: null });
  });
});

describe("ImportReportPanel in the screen", () => {
  it("lists what applies, failures and warnings as text, and hides on Скрыть", async () => {
    withFake({
      opens: ["/card"],
      handlers: {
        survey_import: () => ({
          survey: makeSurvey(),
          report: report({
            flights: [["a.csv", 10], ["b.csv", 3]],
            photos_added: 21,
            photos_outside: 3,
            warnings: ["a.csv: <b>2</b> строки пропущены"],
            failed: [["c.csv", "c.csv: Не удалось прочитать файл: <script>x</script>"]],
          }),
        }),
      },
    });
    open();
    render(<DataScreen />);
    fireEvent.click(button("Загрузить папку"));
    const panel = await screen.findByTestId("import-report");
    expect(within(panel).getByText("Загружено: 2 полёта, 21 снимок.")).toBeTruthy();
    expect(within(panel).getByText("Снимков вне времени записей — не взяты: 3.")).toBeTruthy();
    expect(within(panel).queryByText(/Уже были в обследовании/)).toBeNull();
    expect(within(panel).getByText("a.csv: <b>2</b> строки пропущены").className).toContain("amber");
    expect(within(panel).getByText("c.csv: Не удалось прочитать файл: <script>x</script>").className).toContain("red");
    expect(panel.querySelector("b, script")).toBeNull();
    expect(within(panel).queryByText(/Формат этих файлов/)).toBeNull();
    fireEvent.click(within(panel).getByRole("button", { name: "Скрыть" }));
    expect(screen.queryByTestId("import-report")).toBeNull();
  });

  it("maps an unknown log, saves the profile, drops the report and imports that one file again", async () => {
    const unknown = "C:\\card\\data\\ДЛС 01.txt";
    const fake = withFake({
      opens: ["/card"],
      handlers: {
        survey_import: () => ({
          survey: makeSurvey(),
          report: report({ unknown: ["/card/data/other.txt", unknown], photos_duplicate: 1 }),
        }),
        csv_preview: () => ({ delimiter: ";", rows: [["Время", "Широта", "Долгота", "CH4"]] }),
        csv_try_mapping: () => [5, [], []],
        prefs_save: () => null,
      },
    });
    const survey = open();
    render(<DataScreen />);
    fireEvent.click(button("Загрузить папку"));
    const panel = await screen.findByTestId("import-report");
    expect(within(panel).getByText("Уже были в обследовании: 1.")).toBeTruthy();
    expect(within(panel).getByText("other.txt")).toBeTruthy();
    const line = within(panel).getByText("ДЛС 01.txt").parentElement!;
    fireEvent.click(within(line).getByRole("button", { name: "Сопоставить столбцы" }));
    await screen.findByTestId("csv-preview");
    expect(fake.callsOf("csv_preview")[0]!.args).toEqual({ path: unknown });

    let held: () => void = () => {};
    fake.handle("survey_import", () => new Promise<ImportResult>((resolve) => {
      held = () => resolve({ survey: makeSurvey(), report: report({ flights: [["ДЛС 01.txt", 5]] }) });
    }));
    fireEvent.click(button("Проверить"));
    await screen.findByTestId("check-result");
    fireEvent.change(screen.getByLabelText(/^Название прибора/), { target: { value: "ДЛС-01" } });
    fireEvent.click(button("Сохранить прибор и загрузить"));
    await waitFor(() => expect(fake.callsOf("survey_import")).toHaveLength(2));
    const id = (appStore.get().prefs!.profiles[0]!).id;
    expect(id).toMatch(/^csv-\d+$/);
    expect(fake.callsOf("survey_import")[1]!.args.request).toEqual({
      object_id: survey.object_id,
      survey_id: survey.id,
      folders: [],
      files: [unknown],
      profile_id: id,
    });
    // The dialog closed and the old report went before the new answer arrived.
    expect(screen.queryByTestId("csv-preview")).toBeNull();
    expect(screen.queryByTestId("import-report")).toBeNull();
    await act(async () => held());
    expect(screen.getByText("Загружено: 1 полёт, 0 снимков.")).toBeTruthy();
  });
});

describe("DataScreen flights", () => {
  it("joins flights to the analysis by stored name: … only in the row the analysis lacks", () => {
    withFake({});
    const survey = makeSurvey({ flights: ["a.blv", "new.csv", "c.blv"].map(makeFlight) });
    appStore.set({
      survey,
      view: "data",
      prefs: makePrefs(),
      // In another order than the survey's, and without "new.csv".
      analysis: {
        ...makeAnalysis(survey),
        flights: [
          makeFlightView("c.blv", [makePoint(1), makePoint(2, { q: "weak_signal" }), makePoint(3)]),
          makeFlightView("a.blv", Array.from({ length: 10 }, (_, i) => makePoint(i + 1, { v: 40 + i }))),
        ],
      },
    });
    const { rerender } = render(<DataScreen />);
    const [a, missing, c] = rows();
    expect(cells(a!).slice(1, 6)).toEqual(["10:00:01–10:00:10", "10", "10 (100 %)", "49 ppm·m", "11 м"]);
    expect(cells(c!).slice(1, 6)).toEqual(["10:00:01–10:00:03", "3", "2 (67 %)", "20 ppm·m", "3 м"]);
    expect(cells(missing!).slice(1, 6)).toEqual(["—", "…", "…", "…", "…"]);
    appStore.set({ analyzing: true });
    rerender(<DataScreen />);
    expect(cells(rows()[1]!).slice(1, 6)).toEqual(["…", "…", "…", "…", "…"]);
    expect(cells(rows()[0]!)[1]).toBe("10:00:01–10:00:10");
  });

  it("shows a flight of no readings as 0 (0 %) and the zone of the display offset", () => {
    withFake({});
    const survey = makeSurvey({ flights: [makeFlight("empty.csv")], photos: ["p1.jpg", "p2.jpg"] });
    appStore.set({
      survey,
      view: "data",
      prefs: makePrefs({ display_utc_offset_minutes: 330 }),
      analysis: { ...makeAnalysis(survey), flights: [makeFlightView("empty.csv", [])] },
    });
    render(<DataScreen />);
    expect(cells(rows()[0]!).slice(1, 6)).toEqual(["—", "0", "0 (0 %)", "—", "0 м"]);
    expect(screen.getByRole("columnheader", { name: "Время, UTC+5:30" })).toBeTruthy();
    expect(screen.getByText("1 · снимков 2")).toBeTruthy();
  });

  it("shows the profile, the warnings and markup in names as text; МСК without preferences", () => {
    withFake({});
    const stored = "<img src=x onerror=alert(1)>" + "x".repeat(300) + ".csv";
    const survey = makeSurvey({ flights: [makeFlight(stored)] });
    const analysis = makeAnalysis(survey);
    analysis.flights[0]!.warnings = ["строка 7: <i>нет</i> координат", "строка 9: нет времени"];
    appStore.set({ survey, view: "data", analysis });
    render(<DataScreen />);
    const first = within(rows()[0]!).getAllByRole("cell")[0]!;
    expect(within(first).getByText(stored)).toBeTruthy();
    expect(within(first).getByText("BLV BL-CH4 400")).toBeTruthy();
    expect(within(first).getByText("строка 7: <i>нет</i> координат").className).toContain("amber");
    expect(first.querySelector("img, i")).toBeNull();
    expect(first.className).toContain("overflow-wrap:anywhere");
    expect(screen.getByRole("columnheader", { name: "Время, МСК" })).toBeTruthy();
  });

  it("without flights says so and keeps К анализу disabled; with flights it goes to the analysis", () => {
    withFake({});
    open(makeSurvey());
    const { rerender } = render(<DataScreen />);
    expect(screen.getByText("Полётов пока нет — загрузите папку с карты памяти.")).toBeTruthy();
    expect(button("К анализу →").disabled).toBe(true);
    open(makeSurvey({ flights: [makeFlight("a.blv")] }));
    rerender(<DataScreen />);
    fireEvent.click(button("К анализу →"));
    expect(appStore.get().view).toBe("analysis");
  });

  it("shows nothing without an open survey", () => {
    withFake({});
    const { container } = render(<DataScreen />);
    expect(container.childNodes).toHaveLength(0);
  });

  it.each([
    ["Убрать", 1],
    ["Отмена", 0],
  ])("removes a flight only after the confirmation: %s", async (answer, calls) => {
    const survey = makeSurvey({ flights: [makeFlight("a.blv"), makeFlight("b.blv")] });
    const after = { ...survey, flights: [makeFlight("a.blv")] };
    const fake = withFake({ messages: [answer], handlers: { survey_remove_flight: () => after } });
    open(survey);
    render(<DataScreen />);
    const remove = within(rows()[1]!).getByRole("button", { name: "Убрать" });
    expect(remove.title).toBe("Полёт 2");
    fireEvent.click(remove);
    await waitFor(() => expect(fake.dialogCalls).toHaveLength(1));
    expect(fake.dialogCalls[0]!.text).toBe(
      "Убрать полёт «b.blv» из обследования? Копия файла удалится, исходник на карте памяти не трогается.",
    );
    expect((fake.dialogCalls[0]!.options as { okLabel: string }).okLabel).toBe("Убрать");
    await act(async () => {});
    expect(fake.callsOf("survey_remove_flight")).toHaveLength(calls);
    if (calls) {
      expect(fake.callsOf("survey_remove_flight")[0]!.args).toEqual({ objectId: survey.object_id, surveyId: survey.id, stored: "b.blv" });
      expect(appStore.get().survey).toEqual(after);
      expect(rows()).toHaveLength(1);
    }
  });

  it("keeps the survey when removing fails and shows the message", async () => {
    const survey = makeSurvey({ flights: [makeFlight("a.blv")] });
    withFake({
      messages: ["Убрать"],
      handlers: {
        survey_remove_flight: () => {
          throw "Такого полёта в обследовании нет.";
        },
      },
    });
    open(survey);
    render(<DataScreen />);
    fireEvent.click(within(rows()[0]!).getByRole("button", { name: "Убрать" }));
    await waitFor(() => expect(appStore.get().error).toBe("Такого полёта в обследовании нет."));
    expect(appStore.get().survey).toBe(survey);
  });
});
