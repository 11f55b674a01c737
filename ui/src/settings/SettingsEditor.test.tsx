import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { defaultSettings } from "../platform/fixtures";
import type { AnalysisSettings } from "../records";
import { SettingsEditor } from "./SettingsEditor";
import { ThresholdsDialog } from "./ThresholdsDialog";

function input(label: string): HTMLInputElement {
  return screen.getByLabelText<HTMLInputElement>(new RegExp(`^${label}`));
}

// The defaults with the satellites test on, so that emptying it is a change.
function base(): AnalysisSettings {
  const value = defaultSettings();
  value.quality.min_satellites = 8;
  return value;
}

function edit(label: string, text: string): AnalysisSettings {
  const onChange = vi.fn();
  render(<SettingsEditor value={base()} onChange={onChange} />);
  fireEvent.change(input(label), { target: { value: text } });
  expect(onChange).toHaveBeenCalledTimes(1);
  return onChange.mock.calls[0]![0] as AnalysisSettings;
}

describe("SettingsEditor", () => {
  it.each([
    ["Повышенная — от", "0.5", "levels", "elevated", 0.5],
    ["Повышенная — от", "", "levels", "elevated", 0],
    ["Высокая — от", "2000", "levels", "high", 2000],
    ["Сила сигнала — не меньше", "", "quality", "min_signal", null],
    ["Сила сигнала — не меньше", "150,5", "quality", "min_signal", 150.5],
    ["Дальность — не больше, м", "", "quality", "max_range", null],
    ["Спутников — не меньше", "", "quality", "min_satellites", null],
    ["Спутников — не меньше", "7.4", "quality", "min_satellites", 7],
    ["Высота дрона — не меньше, м", "", "quality", "min_height", null],
    ["Радиус очага, м", "", "hotspots", "join_distance_m", 0],
    ["Точек в очаге — не меньше", "", "hotspots", "min_points", 1],
    ["Точек в очаге — не меньше", "2.6", "hotspots", "min_points", 3],
    ["Точек в очаге — не меньше", "0", "hotspots", "min_points", 1],
    ["Выброс — выше соседей в, раз", "", "hotspots", "spike_ratio", 0],
    ["Наклонный луч — дальше, м", "40", "hotspots", "slant_offset_m", 40],
  ])("%s typed %j stores %s.%s = %s", (label, text, group, key, stored) => {
    const next = edit(label, text) as unknown as Record<string, Record<string, unknown>>;
    expect(next[group]![key]).toBe(stored);
    // Nothing else moved.
    const expected = base() as unknown as Record<string, Record<string, unknown>>;
    expected[group]![key] = stored;
    expect(next).toEqual(expected);
  });

  it("keeps keys it does not show, at the top and inside a group", () => {
    const value = { ...defaultSettings(), future: { a: 1 } } as unknown as AnalysisSettings;
    (value.quality as unknown as Record<string, unknown>).max_speed = 12;
    const onChange = vi.fn();
    render(<SettingsEditor value={value} onChange={onChange} />);
    fireEvent.change(input("Сила сигнала — не меньше"), { target: { value: "300" } });
    expect(onChange.mock.calls[0]![0]).toEqual({
      ...value,
      quality: { ...value.quality, min_signal: 300 },
    });
  });

  it("shows the spinners' minimums and the spike ratio's step", () => {
    render(<SettingsEditor value={defaultSettings()} onChange={() => {}} />);
    expect(input("Повышенная — от").getAttribute("min")).toBe("1");
    expect(input("Сила сигнала — не меньше").getAttribute("min")).toBe("0");
    expect(input("Радиус очага, м").getAttribute("min")).toBe("1");
    expect(input("Выброс — выше соседей в, раз").getAttribute("step")).toBe("0.5");
    expect(input("Спутников — не меньше").value).toBe("");
    expect(input("Высокая — от").value).toBe("1000");
    expect(screen.getByText("Пороги концентрации, ppm·m")).toBeTruthy();
    expect(screen.getAllByText("Пусто — не проверять")).toHaveLength(3);
  });
});

describe("ThresholdsDialog", () => {
  it("applies the working copy with the flag; the caller closes", () => {
    const onApply = vi.fn();
    const onClose = vi.fn();
    render(<ThresholdsDialog initial={defaultSettings()} onClose={onClose} onApply={onApply} />);
    fireEvent.change(input("Высокая — от"), { target: { value: "500" } });
    fireEvent.change(input("Радиус очага, м"), { target: { value: "20" } });
    fireEvent.click(screen.getByLabelText("использовать и для новых обследований"));
    fireEvent.click(screen.getByRole("button", { name: "Применить" }));
    const expected = defaultSettings();
    expected.levels.high = 500;
    expected.hotspots.join_distance_m = 20;
    expect(onApply).toHaveBeenCalledWith(expected, true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("Отмена drops the edits and leaves the given settings alone", () => {
    const initial = defaultSettings();
    const onApply = vi.fn();
    const onClose = vi.fn();
    render(<ThresholdsDialog initial={initial} onClose={onClose} onApply={onApply} />);
    fireEvent.change(input("Высокая — от"), { target: { value: "5" } });
    fireEvent.click(screen.getByRole("button", { name: "Отмена" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onApply).not.toHaveBeenCalled();
    expect(initial).toEqual(defaultSettings());
  });

  it("applies without the flag by default", () => {
    const onApply = vi.fn();
    render(<ThresholdsDialog initial={defaultSettings()} onClose={() => {}} onApply={onApply} />);
    fireEvent.click(screen.getByRole("button", { name: "Применить" }));
    expect(onApply).toHaveBeenCalledWith(defaultSettings(), false);
  });
});
