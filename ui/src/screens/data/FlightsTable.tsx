// FlightsTable.tsx: the open survey's flights with the statistics of the current analysis. A
// flight is joined to its analysis by its stored name, so a flight the analysis does not hold yet
// (imported while the analysis ran) shows "…" instead of another flight's figures.
import { useMemo } from "react";
import { formatClock, formatDistance, formatNumber, formatPpm, zoneLabel } from "../../format";
import type { FlightFile, FlightView, SurveyAnalysis } from "../../records";
import { Button } from "../../widgets";

export interface FlightsTableProps {
  flights: FlightFile[];
  analysis: SurveyAnalysis | null;
  analyzing: boolean;
  /** The display offset from UTC in minutes. */
  offsetMinutes: number;
  onRemove: (stored: string) => void;
}

const WAIT = "…";

/** "{valid} ({p} %)", p the share of valid readings to the nearest whole percent, 0 without readings. */
export function validText(valid: number, records: number): string {
  const share = records === 0 ? 0 : Math.round((valid * 100) / records);
  return `${formatNumber(valid)} (${share} %)`;
}

export function FlightsTable({ flights, analysis, analyzing, offsetMinutes, onRemove }: FlightsTableProps) {
  const views = useMemo(() => {
    const byName = new Map<string, FlightView>();
    for (const view of analysis?.flights ?? []) if (!byName.has(view.stored)) byName.set(view.stored, view);
    return byName;
  }, [analysis]);

  return (
    <div className="overflow-x-auto">
      <table className="w-full text-sm">
        <thead>
          <tr className="border-b border-ink-line/60 text-left text-xs text-ink-muted">
            <th className="py-2 pr-3 font-medium">Файл</th>
            <th className="py-2 pr-3 font-medium whitespace-nowrap">{`Время, ${zoneLabel(offsetMinutes)}`}</th>
            <th className="py-2 pr-3 text-right font-medium">Записей</th>
            <th className="py-2 pr-3 text-right font-medium">Достоверных</th>
            <th className="py-2 pr-3 text-right font-medium">Макс.</th>
            <th className="py-2 pr-3 text-right font-medium">Путь</th>
            <th className="py-2" />
          </tr>
        </thead>
        <tbody>
          {flights.map((flight, i) => {
            const view = views.get(flight.stored);
            const summary = view?.summary;
            const time = summary?.started
              ? `${formatClock(summary.started, offsetMinutes)}–${formatClock(summary.ended ?? summary.started, offsetMinutes)}`
              : analyzing
                ? WAIT
                : "—";
            return (
              <tr key={`${i}:${flight.stored}`} className="border-b border-ink-line/30 align-top" data-testid="flight-row">
                <td className="max-w-[22rem] py-2 pr-3 [overflow-wrap:anywhere]">
                  <div className="font-mono text-xs text-ink">{flight.stored}</div>
                  <div className="text-xs text-ink-muted">{flight.profile.name}</div>
                  {view?.warnings.map((warning, w) => (
                    <div key={w} className="text-xs whitespace-pre-wrap text-amber-700">
                      {warning}
                    </div>
                  ))}
                </td>
                <td className="py-2 pr-3 whitespace-nowrap tabular-nums">{time}</td>
                <td className="py-2 pr-3 text-right whitespace-nowrap tabular-nums">
                  {summary ? formatNumber(summary.records) : WAIT}
                </td>
                <td className="py-2 pr-3 text-right whitespace-nowrap tabular-nums">
                  {summary ? validText(summary.valid, summary.records) : WAIT}
                </td>
                <td className="py-2 pr-3 text-right whitespace-nowrap tabular-nums">
                  {summary ? formatPpm(summary.max_ppm_m) : WAIT}
                </td>
                <td className="py-2 pr-3 text-right whitespace-nowrap tabular-nums">
                  {summary ? formatDistance(summary.track_m) : WAIT}
                </td>
                <td className="py-1.5 text-right">
                  <Button kind="ghost" className="px-2 py-0.5 text-xs" title={`Полёт ${i + 1}`} onClick={() => onRemove(flight.stored)}>
                    Убрать
                  </Button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
