import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { makeFlightView, makePoint } from "../platform/fixtures";
import { ConcentrationChart } from "./ConcentrationChart";

const T0 = Date.UTC(2024, 2, 7, 7, 0, 0);
// 100 readings a second apart: a span of 99 s.
const flight = makeFlightView(
  "a.blv",
  Array.from({ length: 100 }, (_, k) => makePoint(k + 1, { t: T0 + k * 1000, v: 10 + k })),
);
const levels = { elevated: 100, high: 1000 };

function renderChart(over: Partial<Parameters<typeof ConcentrationChart>[0]> = {}) {
  const onSelect = vi.fn();
  const props = { flight, levels, tz: 0, selectedIndex: null, onSelect, width: 800, ...over };
  const view = render(<ConcentrationChart {...props} />);
  return { onSelect, view, props };
}

const firstLabel = () => screen.getByTestId("chart").querySelectorAll("text[y='184']")[0]!.textContent;

describe("ConcentrationChart", () => {
  it("shows the whole flight with '−' and 'весь полёт' disabled until zoomed", () => {
    renderChart();
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", true);
    expect(screen.getByTitle("Весь полёт (двойной щелчок)")).toHaveProperty("disabled", true);
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", false);
    fireEvent.doubleClick(screen.getByTestId("chart"));
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", true);
    // In twice, out twice: back at the span, the whole flight again.
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    fireEvent.click(screen.getByTitle("Отдалить"));
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", false);
    fireEvent.click(screen.getByTitle("Отдалить"));
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", true);
    expect(screen.getByTitle("Весь полёт (двойной щелчок)")).toHaveProperty("disabled", true);
  });

  it("cannot zoom a flight of 15 s", () => {
    const short = makeFlightView("s.blv", Array.from({ length: 16 }, (_, k) => makePoint(k + 1, { t: T0 + k * 1000 })));
    renderChart({ flight: short });
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", true);
  });

  it("takes a 3 px drag as a click and pans on 4 px", () => {
    const { onSelect } = renderChart();
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    const chart = screen.getByTestId("chart");
    const before = firstLabel();
    fireEvent.mouseDown(chart, { clientX: 300 });
    fireEvent.mouseMove(chart, { clientX: 303 });
    fireEvent.mouseUp(chart, { clientX: 303 });
    fireEvent.click(chart, { clientX: 303 });
    expect(onSelect).toHaveBeenCalledTimes(1);
    expect(firstLabel()).toBe(before);

    return new Promise<void>((done) => {
      setTimeout(() => {
        fireEvent.mouseDown(chart, { clientX: 300 });
        fireEvent.mouseMove(chart, { clientX: 380 });
        fireEvent.mouseUp(chart, { clientX: 380 });
        fireEvent.click(chart, { clientX: 380 });
        expect(onSelect).toHaveBeenCalledTimes(1);
        expect(firstLabel()).not.toBe(before);
        done();
      }, 0);
    });
  });

  it("pans nothing without zoom, and the release selects the nearest reading", () => {
    const { onSelect } = renderChart();
    const chart = screen.getByTestId("chart");
    const before = firstLabel();
    fireEvent.mouseDown(chart, { clientX: 300 });
    fireEvent.mouseMove(chart, { clientX: 340 });
    fireEvent.mouseUp(chart, { clientX: 340 });
    fireEvent.click(chart, { clientX: 340 });
    expect(firstLabel()).toBe(before);
    // x 340 is (340 − 52) / 736 of 99 s: 38.7 s, nearest reading 39.
    expect(onSelect).toHaveBeenCalledWith(39);
  });

  it("zooms about the pointer on the wheel and keeps the page from scrolling", () => {
    renderChart();
    const chart = screen.getByTestId("chart");
    const wheel = new WheelEvent("wheel", { deltaY: -100, clientX: 52, cancelable: true, bubbles: true });
    act(() => {
      chart.dispatchEvent(wheel);
    });
    expect(wheel.defaultPrevented).toBe(true);
    // Anchored at the plot's left edge: the window still starts at the flight's start.
    expect(firstLabel()).toBe("07:00:00");
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", false);
  });

  it("recentres a zoomed window on a reading selected outside it", () => {
    const { view, props } = renderChart();
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    // The middle 24.75 s: 07:00:37 … 07:01:02.
    expect(firstLabel()).toBe("07:00:37");
    view.rerender(<ConcentrationChart {...props} selectedIndex={5} />);
    expect(firstLabel()).toBe("07:00:00");
    expect(screen.getByTestId("chart-cursor")).toBeTruthy();
  });

  it("shows the readout of the hovered reading", () => {
    renderChart();
    fireEvent.mouseMove(screen.getByTestId("chart"), { clientX: 52 });
    expect(screen.getByTestId("chart-readout").textContent).toBe("07:00:00 · 10 ppm·m · сигнал 900 · 30 м");
    fireEvent.mouseLeave(screen.getByTestId("chart"));
    expect(screen.queryByTestId("chart-readout")).toBeNull();
  });

  it("starts whole on another flight", () => {
    const { view, props } = renderChart();
    fireEvent.click(screen.getByTitle("Приблизить (колесо мыши)"));
    view.rerender(<ConcentrationChart {...props} flight={{ ...flight, stored: "b.blv" }} />);
    expect(screen.getByTitle("Отдалить")).toHaveProperty("disabled", true);
  });
});
