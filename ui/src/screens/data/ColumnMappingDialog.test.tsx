import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { setPlatform } from "../../platform";
import { createFakePlatform, type Handler } from "../../platform/fake";
import { blvProfile, makePrefs } from "../../platform/fixtures";
import type { CsvPreview } from "../../records";
import { appStore } from "../../state/store";
import { ColumnMappingDialog } from "./ColumnMappingDialog";

const PATH = "/media/card/data/LOG 7.csv";

const HEADER = ["Дата", "Широта", "Долгота", "CH4", "Altitude"];
const PREVIEW: CsvPreview = {
  delimiter: ";",
  rows: [HEADER, ...Array.from({ length: 11 }, (_, i) => [`07.03.2024 10:00:${10 + i}`, "55.75", "37.61", `${i}`, "30"])],
};

function setup(handlers: Record<string, Handler> = {}, preview: CsvPreview = PREVIEW) {
  const fake = createFakePlatform({
    handlers: {
      csv_preview: () => preview,
      csv_try_mapping: () => [120, [], ["LOG 7.csv: 2 строки не читаются"]],
      prefs_save: () => null,
      ...handlers,
    },
  });
  setPlatform(fake);
  const onClose = vi.fn();
  const onReady = vi.fn();
  const { rerender } = render(<ColumnMappingDialog path={PATH} onClose={onClose} onReady={onReady} />);
  return { fake, onClose, onReady, rerender };
}

const ready = () => screen.findByTestId("csv-preview");
const saveButton = () => screen.getByRole("button", { name: "Сохранить прибор и загрузить" }) as HTMLButtonElement;
const checkButton = () => screen.getByRole("button", { name: "Проверить" });
const field = (caption: RegExp) => screen.getByLabelText(caption) as HTMLInputElement | HTMLSelectElement;
const result = () => screen.queryByTestId("check-result");

async function check() {
  fireEvent.click(checkButton());
  await waitFor(() => expect(result()).not.toBeNull());
}

describe("ColumnMappingDialog", () => {
  it("reads the file first, then shows its preview with the guessed columns", async () => {
    const { fake } = setup();
    expect(screen.getByText("Чтение файла…")).toBeTruthy();
    const table = await ready();
    expect(fake.callsOf("csv_preview")).toEqual([{ command: "csv_preview", args: { path: PATH } }]);
    expect(screen.getByText("LOG 7.csv").className).toContain("font-mono");
    const headers = within(table).getAllByRole("columnheader").map((th) => th.textContent);
    expect(headers).toEqual(["1 · Время", "2 · Широта", "3 · Долгота", "4 · Концентрация", "5 · Высота"]);
    // The first 8 rows of the 12 read.
    expect(within(table).getAllByRole("row")).toHaveLength(1 + 8);
    expect((field(/^Время/) as HTMLSelectElement).value).toBe("0");
    expect((field(/^Высота \(если есть\)/) as HTMLSelectElement).value).toBe("4");
    expect((field(/^Сила сигнала \(если есть\)/) as HTMLSelectElement).value).toBe("none");
    const options = within(field(/^Сила сигнала/) as HTMLSelectElement).getAllByRole("option").map((o) => o.textContent);
    expect(options).toEqual(["нет", "столбец 1: Дата", "столбец 2: Широта", "столбец 3: Долгота", "столбец 4: CH4", "столбец 5: Altitude"]);
    expect((field(/^Строк заголовка/) as HTMLInputElement).value).toBe("1");
    expect((field(/^Часы прибора идут по/) as HTMLInputElement).value).toBe("3");
  });

  it("shows the caption of the first key in field order when two keys share a column", async () => {
    setup();
    await ready();
    fireEvent.change(field(/^Спутники/), { target: { value: "1" } });
    const headers = within(screen.getByTestId("csv-preview")).getAllByRole("columnheader").map((th) => th.textContent);
    expect(headers[1]).toBe("2 · Широта");
  });

  it.each([
    [0, 0],
    [3, 3],
    [2.6, 3],
  ])("with %s header rows strikes through the first %s preview rows", async (typed, struck) => {
    setup();
    await ready();
    fireEvent.change(field(/^Строк заголовка/), { target: { value: String(typed) } });
    const rows = within(screen.getByTestId("csv-preview")).getAllByRole("row").slice(1);
    const marks = rows.map((row) => row.hasAttribute("data-skipped"));
    expect(marks).toEqual(Array.from({ length: 8 }, (_, i) => i < struck));
    rows.filter((row) => row.hasAttribute("data-skipped")).forEach((row) => expect(row.className).toContain("line-through"));
  });

  it.each([
    ["5.5", 330],
    ["5,5", 330],
    ["-2", -120],
    ["", 0],
  ])("a clock offset of %j hours sends %s minutes", async (typed, minutes) => {
    const { fake } = setup();
    await ready();
    fireEvent.change(field(/^Часы прибора идут по/), { target: { value: typed } });
    await check();
    expect(fake.callsOf("csv_try_mapping")[0]!.args.utcOffsetMinutes).toBe(minutes);
  });

  it("holds a check result only for the settings checked, and saving needs a device name", async () => {
    const { fake } = setup();
    await ready();
    await check();
    expect(fake.callsOf("csv_try_mapping")[0]!.args).toEqual({
      path: PATH,
      mapping: {
        delimiter: ";",
        skip_rows: 1,
        time_format: "%d.%m.%Y %H:%M:%S",
        unit: "PpmM",
        time: 0,
        lat: 1,
        lon: 2,
        value: 3,
        height: 4,
        signal: null,
        range: null,
        satellites: null,
        scanning: null,
      },
      utcOffsetMinutes: 180,
    });
    expect(result()!.textContent).toContain("Прочитано измерений: 120.");
    expect(result()!.textContent).toContain("LOG 7.csv: 2 строки не читаются");
    expect(saveButton().disabled).toBe(true);

    const name = field(/^Название прибора/);
    fireEvent.change(name, { target: { value: "   " } });
    expect(saveButton().disabled).toBe(true);
    fireEvent.change(name, { target: { value: "ДЛС-01" } });
    expect(saveButton().disabled).toBe(false);

    // Each change of the mapping or the offset drops the result; a check brings it back.
    const changes: Array<[RegExp, string]> = [
      [/^Единица концентрации/, "LelM"],
      [/^Формат времени/, "%Y-%m-%d %H:%M:%S"],
      [/^Долгота/, "4"],
      [/^Сканирование/, "2"],
      [/^Строк заголовка/, "2"],
      [/^Часы прибора идут по/, "5"],
    ];
    for (const [caption, value] of changes) {
      fireEvent.change(field(caption), { target: { value } });
      expect(result()).toBeNull();
      expect(saveButton().disabled).toBe(true);
      await check();
      expect(saveButton().disabled).toBe(false);
    }
    // The device name is no part of what was checked.
    fireEvent.change(name, { target: { value: "ДЛС-02" } });
    expect(result()).not.toBeNull();
    expect(fake.callsOf("csv_try_mapping").at(-1)!.args).toMatchObject({
      mapping: { unit: "LelM", time_format: "%Y-%m-%d %H:%M:%S", lon: 4, scanning: 2, skip_rows: 2 },
      utcOffsetMinutes: 300,
    });
  });

  it("drops a check answered for settings changed meanwhile", async () => {
    let answer: (value: unknown) => void = () => {};
    const { fake } = setup({ csv_try_mapping: () => new Promise((resolve) => (answer = resolve)) });
    await ready();
    fireEvent.click(checkButton());
    await waitFor(() => expect(fake.callsOf("csv_try_mapping")).toHaveLength(1));
    fireEvent.change(field(/^Единица концентрации/), { target: { value: "LelM" } });
    await act(async () => answer([50, [], []]));
    expect(result()).toBeNull();
  });

  it("brings the check's outcome into view, a failure too", async () => {
    const scrolled = vi.fn();
    Object.defineProperty(HTMLElement.prototype, "scrollIntoView", { value: scrolled, configurable: true });
    try {
      const { fake } = setup();
      await ready();
      await check();
      // The scroll is an effect after the outcome's render.
      await waitFor(() => expect(scrolled).toHaveBeenCalledTimes(1));
      fake.handle("csv_try_mapping", () => {
        throw "Неверный часовой пояс прибора: 1440 мин.";
      });
      fireEvent.click(checkButton());
      await screen.findByRole("alert");
      await waitFor(() => expect(scrolled).toHaveBeenCalledTimes(2));
    } finally {
      delete (HTMLElement.prototype as { scrollIntoView?: unknown }).scrollIntoView;
    }
  });

  it("shows a count of 0 in red and keeps saving disabled", async () => {
    setup({ csv_try_mapping: () => [0, [], []] });
    await ready();
    fireEvent.change(field(/^Название прибора/), { target: { value: "ДЛС-01" } });
    await check();
    expect(result()!.className).toContain("text-red-700");
    expect(saveButton().disabled).toBe(true);
  });

  it("shows a failed check in red and holds no result", async () => {
    const message = "По этому сопоставлению не прочиталось ни одного измерения. <b>строка 2</b>";
    const { fake } = setup();
    await ready();
    await check();
    fake.handle("csv_try_mapping", () => {
      throw message;
    });
    fireEvent.change(field(/^Название прибора/), { target: { value: "ДЛС-01" } });
    fireEvent.click(checkButton());
    expect((await screen.findByRole("alert")).textContent).toBe(message);
    expect(result()).toBeNull();
    expect(saveButton().disabled).toBe(true);
    // The next check clears the message.
    fake.handle("csv_try_mapping", () => [3, [], []]);
    await check();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a failed preview instead of the reading text, and only closing helps", async () => {
    const { onClose } = setup({
      csv_preview: () => {
        throw "Файл не читается: No such file or directory";
      },
    });
    expect(await screen.findByText("Файл не читается: No such file or directory")).toBeTruthy();
    expect(screen.queryByText("Чтение файла…")).toBeNull();
    expect(screen.queryByRole("button", { name: "Проверить" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("saves a csv- profile appended to the preferences and reports its id", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1709806500123);
    const own = { ...blvProfile(), id: "csv-1", name: "Старый" };
    appStore.set({ prefs: makePrefs({ profiles: [own] }) });
    const { fake, onReady } = setup();
    await ready();
    fireEvent.change(field(/^Часы прибора идут по/), { target: { value: "5.5" } });
    await check();
    fireEvent.change(field(/^Название прибора/), { target: { value: "  ДЛС-01 зав. № 7  " } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(onReady).toHaveBeenCalledWith("csv-1709806500123"));
    const saved = fake.callsOf("prefs_save")[0]!.args.prefs as ReturnType<typeof makePrefs>;
    expect(saved.profiles).toEqual([
      own,
      {
        id: "csv-1709806500123",
        name: "ДЛС-01 зав. № 7",
        format: { kind: "csv", ...(fake.callsOf("csv_try_mapping")[0]!.args.mapping as object) },
        utc_offset_minutes: 330,
      },
    ]);
    expect(appStore.get().prefs!.profiles).toHaveLength(2);
  });

  it("stays open and reports nothing when saving fails or the preferences are not loaded", async () => {
    const { fake, onReady } = setup({
      prefs_save: () => {
        throw "Ошибка доступа к хранилищу: disk full";
      },
    });
    await ready();
    await check();
    fireEvent.change(field(/^Название прибора/), { target: { value: "ДЛС-01" } });
    fireEvent.click(saveButton());
    await Promise.resolve();
    expect(fake.callsOf("prefs_save")).toHaveLength(0);

    appStore.set({ prefs: makePrefs() });
    fireEvent.click(saveButton());
    await waitFor(() => expect(appStore.get().error).toBe("Ошибка доступа к хранилищу: disk full"));
    expect(onReady).not.toHaveBeenCalled();
    expect(screen.getByTestId("csv-preview")).toBeTruthy();
  });

  it("offers no columns for a file without rows and keeps the fallback columns", async () => {
    const { fake } = setup({}, { delimiter: ",", rows: [] });
    const table = await ready();
    expect(within(table).queryAllByRole("columnheader")).toHaveLength(0);
    expect(within(field(/^Время/) as HTMLSelectElement).queryAllByRole("option")).toHaveLength(0);
    expect(within(field(/^Высота/) as HTMLSelectElement).getAllByRole("option").map((o) => o.textContent)).toEqual(["нет"]);
    await check();
    expect(fake.callsOf("csv_try_mapping")[0]!.args.mapping).toMatchObject({ time: 0, lat: 1, lon: 2, value: 3, height: null });
  });

  it("lays out a file of 500 columns with ragged rows and markup as text", async () => {
    const wide = Array.from({ length: 500 }, (_, c) => (c === 7 ? "<img src=x onerror=alert(1)>" : `c${c + 1}`));
    setup({}, { delimiter: ",", rows: [wide, ["1", "2"], wide.slice(0, 250)] });
    // jsdom builds the 4 500 options and 1 500 cells far slower than the web view does.
    const table = await screen.findByTestId("csv-preview", {}, { timeout: 10_000 });
    // Plain selectors: role queries over thousands of elements are slower than the screen itself.
    expect(table.querySelectorAll("th")).toHaveLength(500);
    const rows = table.querySelectorAll("tbody tr");
    expect(rows[1]!.querySelectorAll("td")).toHaveLength(500);
    expect(rows[1]!.querySelectorAll("td")[499]!.textContent).toBe("");
    expect([...table.querySelectorAll("td")].filter((td) => td.textContent === "<img src=x onerror=alert(1)>")).toHaveLength(2);
    expect(table.querySelector("img")).toBeNull();
    const satellites = document.querySelectorAll("select")[7]!;
    expect(satellites.options).toHaveLength(501);
    expect(satellites.options[8]!.textContent).toBe("столбец 8: <img src=x onerror=alert(1)>");
    // The table scrolls sideways inside the dialog instead of widening it.
    expect(table.parentElement!.className).toContain("overflow-x-auto");
  }, 20_000);

  it("reads the preview again for another path and keeps nothing of the last check", async () => {
    const { fake, rerender } = setup();
    await ready();
    await check();
    fake.handle("csv_preview", () => ({ delimiter: ",", rows: [["a", "b"]] }));
    rerender(<ColumnMappingDialog path="/other.txt" onClose={() => {}} onReady={() => {}} />);
    await waitFor(() => expect(screen.getByText("other.txt")).toBeTruthy());
    expect(fake.callsOf("csv_preview").at(-1)!.args).toEqual({ path: "/other.txt" });
    expect(result()).toBeNull();
    expect(within(screen.getByTestId("csv-preview")).getAllByRole("columnheader")).toHaveLength(2);
  });
});
