// ChartCard.tsx: the concentration chart of one flight, with its flight selector (with several
// flights) and its hint; the chart's width follows its box.
import { useEffect, useRef } from "react";
import { ConcentrationChart } from "../../chart/ConcentrationChart";
import { formatClock } from "../../format";
import type { Levels, SurveyAnalysis } from "../../records";
import { Card } from "../../widgets";
import { SELECT_CLASS } from "./MapToolbar";
import { useScreen, type ScreenStore } from "./screenStore";

interface ChartCardProps {
  screen: ScreenStore;
  analysis: SurveyAnalysis;
  /** The chart's flight: `chartFlight`, the last flight when that is too large. */
  flight: number;
  levels: Levels;
  tz: number;
  /** The selected reading's index when it lies in the chart's flight. */
  selectedIndex: number | null;
  onFlight: (flight: number) => void;
  onSelect: (index: number) => void;
}

export function ChartCard({ screen, analysis, flight, levels, tz, selectedIndex, onFlight, onSelect }: ChartCardProps) {
  const flights = analysis.flights;
  const width = useScreen(screen, (s) => s.chartWidth);

  // The width: measured with each analysis and on every resize of the box.
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => {
      if (element.clientWidth > 0) screen.set({ chartWidth: element.clientWidth });
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [analysis, screen]);

  return (
    <Card className="px-5 py-3">
      <div className="mb-2 flex flex-wrap items-center gap-3">
        <h3 className="text-sm font-semibold text-ink">Концентрация по времени</h3>
        {flights.length > 1 && (
          <select className={SELECT_CLASS} value={String(flight)} onChange={(event) => onFlight(Number(event.target.value))}>
            {flights.map((f, i) => (
              <option key={i} value={String(i)}>
                {f.stored} · {f.summary.started ? formatClock(f.summary.started, tz) : ""}
              </option>
            ))}
          </select>
        )}
        <span className="text-xs text-ink-muted">
          шкала логарифмическая; пунктир — пороги; серые точки не учитываются; колесо мыши — масштаб,
          перетаскивание — сдвиг
        </span>
      </div>
      <div ref={box} className="w-full">
        <ConcentrationChart
          flight={flights[flight]!}
          levels={levels}
          tz={tz}
          width={width}
          selectedIndex={selectedIndex}
          onSelect={onSelect}
        />
      </div>
    </Card>
  );
}
