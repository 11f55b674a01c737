// StatsCard.tsx: the statistics of the flights on the map, and the way to the thresholds and to
// the act.
import { formatNumber, LEVEL_COLOURS } from "../../format";
import type { SurveyAnalysis } from "../../records";
import { setView } from "../../state/actions";
import { Button, Card, Stat } from "../../widgets";
import { flightStats, type Shown } from "./derive";

interface StatsCardProps {
  analysis: SurveyAnalysis;
  mapFlight: number | null;
  shown: Shown;
  onThresholds: () => void;
}

export function StatsCard({ analysis, mapFlight, shown, onThresholds }: StatsCardProps) {
  const stats = flightStats(analysis, mapFlight);
  const hotspotTone = shown.hotspots.some((h) => h.level === "high")
    ? LEVEL_COLOURS.high
    : shown.hotspots.length > 0
      ? LEVEL_COLOURS.elevated
      : undefined;
  return (
    <Card className="flex flex-wrap items-center gap-x-8 gap-y-2 px-5 py-3">
      <Stat label="Записей" value={formatNumber(stats.records)} />
      <Stat label="Достоверных" value={`${formatNumber(stats.valid)} (${stats.share} %)`} />
      <Stat label="Очагов" value={String(shown.hotspots.length)} tone={hotspotTone} />
      <Stat label="Одиночных выбросов" value={String(shown.spikes.length)} />
      <Stat label="Снимков" value={String(analysis.photos.length)} />
      <div className="ml-auto flex gap-2">
        <Button onClick={onThresholds}>Пороги и фильтр</Button>
        <Button kind="primary" onClick={() => setView("report")}>
          К акту →
        </Button>
      </div>
    </Card>
  );
}
