import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { makeMapsState } from "../../maps/testing";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakePlatform, type Handler } from "../../platform/fake";
import { blvProfile, makePrefs } from "../../platform/fixtures";
import type { DeviceProfile, Preferences } from "../../records";
import { appStore } from "../../state/store";
import { SettingsDialog, hoursToMinutes, offsetHoursLabel } from "./SettingsDialog";

const profile = (id: string, name: string, minutes: number): DeviceProfile => ({
  ...blvProfile(),
  id,
  name,
  utc_offset_minutes: minutes,
});

let fake: FakePlatform;

function open(
  prefs: Preferences | null = makePrefs(),
  handlers: Record<string, Handler> = {},
  messages: string[] = [],
) {
  fake = createFakePlatform({
    handlers: {
      store_location: () => "/home/user/.local/share/olvix/store",
      prefs_save: () => null,
      maps_state: () => makeMapsState(),
      ...handlers,
    },
    messages,
  });
  setPlatform(fake);
  appStore.set({ prefs });
  const onClose = vi.fn();
  const view = render(<SettingsDialog onClose={onClose} />);
  return { onClose, view };
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
const tab = (label: string) => fireEvent.click(screen.getByRole("tab", { name: label }));
const saved = () => fake.callsOf("prefs_save").at(-1)!.args.prefs as Preferences;

describe("SettingsDialog", () => {
  it("opens on the requisites tab and saves the edited working copy", async () => {
    const { onClose } = open();
    expect(screen.getByRole("tab", { name: "Реквизиты для акта" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.change(screen.getByLabelText("Организация-исполнитель"), { target: { value: "ООО «Газ»" } });
    fireEvent.change(screen.getByLabelText("Адрес"), { target: { value: "ул. Мира, 2" } });
    expect(appStore.get().prefs!.requisites.organization).toBe("");
    fireEvent.click(screen.getByText("Сохранить"));
    await settle();
    expect(saved().requisites).toMatchObject({ organization: "ООО «Газ»", address: "ул. Мира, 2" });
    expect(appStore.get().prefs!.requisites.organization).toBe("ООО «Газ»");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stays open with the working copy when the save fails", async () => {
    const { onClose } = open(makePrefs(), {
      prefs_save: () => {
        throw "Настройки не сохранились: только чтение";
      },
    });
    fireEvent.change(screen.getByLabelText("Подразделение"), { target: { value: "СД" } });
    fireEvent.click(screen.getByText("Сохранить"));
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect(appStore.get().error).toBe("Настройки не сохранились: только чтение");
    expect(screen.getByLabelText<HTMLInputElement>("Подразделение").value).toBe("СД");
  });

  it("discards every change on Отмена", async () => {
    const { onClose } = open();
    fireEvent.change(screen.getByLabelText("Контакты"), { target: { value: "+7 900" } });
    fireEvent.click(screen.getByText("Отмена"));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(fake.callsOf("prefs_save")).toHaveLength(0);
    expect(appStore.get().prefs!.requisites.contacts).toBe("");
  });

  it("shows nothing while the preferences are not loaded", () => {
    const { view } = open(null);
    expect(view.container.textContent).toBe("");
  });

  it("edits the default thresholds through the settings editor", async () => {
    open();
    tab("Пороги по умолчанию");
    expect(screen.getByText(/С этими настройками заводятся новые обследования/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText(/^Точек в очаге/), { target: { value: "2.6" } });
    fireEvent.click(screen.getByText("Сохранить"));
    await settle();
    expect(saved().default_settings.hotspots.min_points).toBe(3);
  });

  it("says so when there are no user devices", () => {
    open();
    tab("Приборы");
    expect(screen.getByText("Своих приборов пока нет.")).toBeTruthy();
  });

  it("lists the devices with their clocks in stored order", () => {
    open(makePrefs({ profiles: [profile("csv-1", "Прибор А", 180), profile("csv-2", "Прибор Б", 330), profile("csv-3", "Прибор В", -90)] }));
    tab("Приборы");
    const rows = screen.getAllByRole("listitem").map((li) => li.textContent);
    expect(rows).toEqual(["Прибор Ачасы UTC+3Удалить", "Прибор Бчасы UTC+5.5Удалить", "Прибор Вчасы UTC-1.5Удалить"]);
  });

  it.each([
    ["Удалить", ["csv-2"]],
    ["Отмена", ["csv-1", "csv-2"]],
  ])("answering %s to the removal question leaves %j", async (answer, left) => {
    open(makePrefs({ profiles: [profile("csv-1", "Прибор А", 180), profile("csv-2", "Прибор Б", 0)] }), {}, [answer]);
    tab("Приборы");
    fireEvent.click(screen.getAllByText("Удалить")[0]!);
    await settle();
    expect(fake.dialogCalls[0]).toMatchObject({
      kind: "message",
      text: "Удалить прибор «Прибор А»? Уже загруженные полёты останутся читаемыми.",
      options: { okLabel: "Удалить", cancelLabel: "Отмена" },
    });
    expect(appStore.get().prefs!.profiles.map((p) => p.id)).toEqual(["csv-1", "csv-2"]);
    fireEvent.click(screen.getByText("Сохранить"));
    await settle();
    expect(saved().profiles.map((p) => p.id)).toEqual(left);
  });

  it.each([
    ["5.5", 330],
    ["-3.5", -210],
    // The typographic minus is no number to the field: the keystroke is ignored.
    ["−3.5", null],
    ["3", 180],
    ["", 0],
    ["2,25", 135],
  ])("a display offset of %j hours stores %s minutes", async (text, minutes) => {
    open();
    tab("Время и данные");
    fireEvent.change(screen.getByLabelText(/^Показывать время по поясу/), { target: { value: text } });
    fireEvent.click(screen.getByText("Сохранить"));
    await settle();
    // A text that is not a number is ignored: the stored offset stays.
    expect(saved().display_utc_offset_minutes).toBe(minutes ?? 180);
  });

  it.each([
    ["shows the store location", () => "/home/user/.local/share/olvix/store", "/home/user/.local/share/olvix/store"],
    [
      "leaves the box empty without a message when the location cannot be read",
      () => {
        throw "нет";
      },
      "",
    ],
  ])("%s", async (_name, handler, text) => {
    open(makePrefs(), { store_location: handler });
    await settle();
    tab("Время и данные");
    expect(screen.getByTestId("store-location").textContent).toBe(text);
    expect(appStore.get().error).toBeNull();
  });

  it("opens the regions dialog over the settings; Escape meanwhile keeps the working copy", async () => {
    const { onClose } = open();
    tab("Время и данные");
    fireEvent.change(screen.getByLabelText(/^Показывать время по поясу/), { target: { value: "5" } });
    fireEvent.click(screen.getByText("Карты регионов…"));
    await settle();
    expect(screen.getAllByRole("dialog")).toHaveLength(2);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(within(screen.getByRole("dialog", { name: "Офлайн-карты" })).getByLabelText("Закрыть"));
    expect(screen.getAllByRole("dialog")).toHaveLength(1);
    expect(screen.getByLabelText<HTMLInputElement>(/^Показывать время по поясу/).value).toBe("5");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("device and offset conversions", () => {
  it.each([
    [180, "+3"],
    [330, "+5.5"],
    [-90, "-1.5"],
    [0, "+0"],
    [-600, "-10"],
  ])("%d minutes read %s", (minutes, label) => expect(offsetHoursLabel(minutes)).toBe(label));

  it.each([
    [5.5, 330],
    [-3.5, -210],
    [null, 0],
    [0.33, 20],
  ])("%s hours store %d minutes", (hours, minutes) => expect(hoursToMinutes(hours)).toBe(minutes));
});
