import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakeOptions, type FakePlatform } from "../platform/fake";
import type { MapsState } from "../records";
import { OfflineMapsDialog } from "./OfflineMapsDialog";
import { makeInstalled, makeMapsState, makeRegion } from "./testing";
import { resetMapsCache } from "./useMaps";

const STATE = makeMapsState({
  catalog: {
    built: "2026-09-24",
    regions: [
      makeRegion("moscow", { name: "Москва и Московская область", district: "Центральный", size: 1610612736 }),
      makeRegion("tula", { name: "Тульская область", district: "Центральный", size: 0 }),
      makeRegion("spb", { name: "Санкт-Петербург и Ленинградская область", district: "Северо-Западный" }),
      makeRegion("odd", { name: "<b>Особая</b> зона", district: "Марсианский" }),
    ],
  },
  installed: [makeInstalled("tula", { size: 0 }), makeInstalled("own-map", { size: 1024 * 1048576 })],
  folder: "/home/user/.local/share/corvanti-olvix/maps",
});

function install(options: FakeOptions = {}, state: MapsState = STATE): FakePlatform {
  const fake = createFakePlatform({ ...options, handlers: { maps_state: () => state, ...options.handlers } });
  setPlatform(fake);
  return fake;
}

async function open(onClose = () => {}) {
  render(<OfflineMapsDialog onClose={onClose} />);
  await act(async () => {});
}

const header = (district: string) => screen.getByRole("button", { name: new RegExp(`${district} федеральный округ`) });

beforeEach(() => resetMapsCache());

describe("OfflineMapsDialog", () => {
  it("lists the groups in order with their counts, open where a region is installed", async () => {
    install();
    await open();
    const headers = screen.getAllByRole("button", { expanded: true }).concat(screen.getAllByRole("button", { expanded: false }));
    expect(headers).toHaveLength(3);
    const list = screen.getByTestId("maps-list");
    expect(list.textContent).toMatch(/▸ Марсианский федеральный округ1.*▾ Центральный федеральный округустановлено 1 из 2.*▸ Северо-Западный федеральный округ1.*Другие карты/);
    // The region's name is text, markup and all.
    expect(screen.queryByText("<b>Особая</b> зона")).toBeNull();
    fireEvent.click(header("Марсианский"));
    expect(screen.getByText("<b>Особая</b> зона")).toBeTruthy();
    const tula = screen.getByTestId("region-tula");
    expect(within(tula).getByText("✓")).toBeTruthy();
    expect(within(tula).getByText("0 МБ")).toBeTruthy();
    expect(within(screen.getByTestId("region-moscow")).getByText("1.5 ГБ")).toBeTruthy();
    expect(within(screen.getByTestId("other-own-map")).getByText("1.0 ГБ")).toBeTruthy();
    expect(screen.getByText("Установлено: 1.0 ГБ · © участники OpenStreetMap")).toBeTruthy();
    expect(screen.getByTitle("Папка карт: /home/user/.local/share/corvanti-olvix/maps")).toBeTruthy();
  });

  it("search opens every group with a match; clearing it closes those neither installed nor toggled", async () => {
    install();
    await open();
    const search = screen.getByPlaceholderText("Найти субъект");
    fireEvent.change(search, { target: { value: "ОБЛАСТЬ" } });
    expect(header("Центральный").getAttribute("aria-expanded")).toBe("true");
    expect(header("Северо-Западный").getAttribute("aria-expanded")).toBe("true");
    expect(screen.queryByRole("button", { name: /Марсианский/ })).toBeNull();
    // "Другие карты" is not filtered.
    expect(screen.getByTestId("other-own-map")).toBeTruthy();
    fireEvent.change(search, { target: { value: "" } });
    expect(header("Северо-Западный").getAttribute("aria-expanded")).toBe("false");
    expect(header("Центральный").getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(header("Центральный"));
    expect(header("Центральный").getAttribute("aria-expanded")).toBe("false");
    fireEvent.change(search, { target: { value: "тул" } });
    // The user's toggle wins over the search.
    expect(header("Центральный").getAttribute("aria-expanded")).toBe("false");
    fireEvent.change(search, { target: { value: "нет такого" } });
    expect(screen.getByText("Ничего не найдено.")).toBeTruthy();
  });

  it("an empty catalogue asks for a refresh", async () => {
    install({}, makeMapsState());
    await open();
    expect(screen.getByText("Перечень карт пуст — нажмите «Обновить перечень».")).toBeTruthy();
  });

  it("downloads with a bar from 0, stops, and shows the stop's message in the error box", async () => {
    let finish: (failure: string) => void = () => {};
    const fake = install({
      handlers: {
        maps_download: () => new Promise((_, reject) => (finish = reject)),
        maps_cancel: () => null,
      },
    });
    await open();
    fireEvent.click(header("Северо-Западный"));
    const row = () => screen.getByTestId("region-spb");
    fireEvent.click(within(row()).getByRole("button", { name: "Скачать" }));
    expect(within(row()).getByRole("button", { name: "Остановить" })).toBeTruthy();
    act(() => void fake.emit("maps:progress", { id: "spb", received: 0, total: 52428800 }));
    expect((within(row()).getByRole("progressbar") as HTMLElement).style.width).toBe("0%");
    expect(within(row()).getByText("0 МБ / 50 МБ")).toBeTruthy();
    act(() => void fake.emit("maps:progress", { id: "spb", received: 13107200, total: 52428800 }));
    expect((within(row()).getByRole("progressbar") as HTMLElement).style.width).toBe("25%");
    fireEvent.click(within(row()).getByRole("button", { name: "Остановить" }));
    expect(fake.callsOf("maps_cancel")[0]!.args).toEqual({ id: "spb" });
    await act(async () => finish("Скачивание остановлено."));
    expect(screen.getByRole("alert").textContent).toContain("Скачивание остановлено.");
    expect(within(row()).getByRole("button", { name: "Скачать" })).toBeTruthy();
    fireEvent.click(within(screen.getByRole("alert")).getByRole("button"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("removes at once, in a group and among the other maps", async () => {
    const fake = install({ handlers: { maps_remove: () => STATE } });
    await open();
    fireEvent.click(within(screen.getByTestId("region-tula")).getByRole("button", { name: "Удалить" }));
    fireEvent.click(within(screen.getByTestId("other-own-map")).getByRole("button", { name: "Удалить" }));
    await act(async () => {});
    expect(fake.callsOf("maps_remove").map((c) => c.args)).toEqual([{ id: "tula" }, { id: "own-map" }]);
    expect(fake.dialogCalls).toEqual([]);
  });

  it.each([
    ["a cancelled dialog", null, 0],
    ["an empty choice", [], 0],
    ["two files", ["/media/a.pmtiles", "/media/b.PMTILES"], 1],
  ])("installs from files: %s", async (_name, chosen, imports) => {
    let finish: (s: MapsState) => void = () => {};
    const fake = install({ opens: [chosen], handlers: { maps_import: () => new Promise((r) => (finish = r)) } });
    await open();
    const importButton = screen.getByRole("button", { name: "Установить из файлов…" }) as HTMLButtonElement;
    fireEvent.click(importButton);
    await act(async () => {});
    expect(fake.dialogCalls[0]).toEqual({
      kind: "open",
      options: {
        title: "Карты для установки",
        multiple: true,
        filters: [{ name: "Карты PMTiles", extensions: ["pmtiles", "PMTILES"] }],
      },
    });
    expect(fake.callsOf("maps_import")).toHaveLength(imports);
    const refresh = screen.getByRole("button", { name: "Обновить перечень" }) as HTMLButtonElement;
    expect(importButton.disabled).toBe(imports === 1);
    expect(refresh.disabled).toBe(imports === 1);
    if (imports) {
      expect(fake.callsOf("maps_import")[0]!.args).toEqual({ paths: chosen });
      await act(async () => finish(STATE));
      expect(importButton.disabled).toBe(false);
    }
  });

  it("closes on a press on the backdrop itself and on ✕, not inside the panel", async () => {
    install();
    const onClose = vi.fn();
    await open(onClose);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId("maps-backdrop"));
    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
