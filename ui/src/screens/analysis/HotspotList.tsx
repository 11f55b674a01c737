// HotspotList.tsx: the side panel's tab "hotspots": the beam rings with their note, then the
// shown hotspots, or why there is none.
import { formatClock, formatNumber, formatPpm, LEVEL_COLOURS, LEVEL_NAMES, plural } from "../../format";
import type { BeamRing, Hotspot, Levels } from "../../records";
import type { Shown } from "./derive";

export function HotspotList({
  shown,
  levels,
  tz,
  mapFlight,
  several,
  onHotspot,
  onRing,
}: {
  shown: Shown;
  levels: Levels;
  tz: number;
  mapFlight: number | null;
  several: boolean;
  onHotspot: (n: number) => void;
  onRing: (ring: BeamRing) => void;
}) {
  return (
    <div className="flex flex-col gap-2">
      {shown.rings.length > 0 && (
        <>
          <p className="text-xs text-ink">
            Газ виден наклонным лучом с одного места — он где-то на пунктирной окружности, точнее по этим данным не
            определить. Пролетите над окружностью или посмотрите на неё с другой точки.
          </p>
          {shown.rings.map((ring, k) => (
            <button
              key={k}
              type="button"
              onClick={() => onRing(ring)}
              className="flex flex-col rounded-md border border-ink-line/60 px-2 py-1.5 text-left hover:bg-ink-bg"
            >
              <span className="flex items-center gap-2">
                <span
                  className="inline-block h-4 w-4 shrink-0 rounded-full border-2 border-dotted"
                  style={{ borderColor: LEVEL_COLOURS[ring.level] }}
                />
                <span className="font-semibold">{formatPpm(ring.peak_ppm_m)}</span>
                <span className="ml-auto text-xs text-ink-muted">{formatClock(ring.time, tz)}</span>
              </span>
              <span className="text-xs text-ink-muted">
                в {formatNumber(ring.radius_m)} м от дрона · {ring.points} {plural(ring.points, "точка", "точки", "точек")}
              </span>
            </button>
          ))}
        </>
      )}
      {shown.hotspots.length === 0 ? (
        <p className="text-xs text-ink-muted">
          Мест с концентрацией от {formatPpm(levels.elevated)} {mapFlight !== null ? "в этом полёте " : ""}не найдено.
          {shown.spikes.length > 0 ? ` Одиночных выбросов: ${shown.spikes.length} — на карте белые кружки.` : ""}
        </p>
      ) : (
        shown.hotspots.map((h) => (
          <HotspotButton
            key={h.number}
            hotspot={h}
            tz={tz}
            showFlight={mapFlight === null && several}
            onClick={() => onHotspot(h.number)}
          />
        ))
      )}
    </div>
  );
}

function HotspotButton({
  hotspot: h,
  tz,
  showFlight,
  onClick,
}: {
  hotspot: Hotspot;
  tz: number;
  showFlight: boolean;
  onClick: () => void;
}) {
  let line = `${LEVEL_NAMES[h.level]} · ${h.points} ${plural(h.points, "точка", "точки", "точек")}`;
  if (h.uncertainty_m !== null) line += ` · ±${formatNumber(h.uncertainty_m)} м`;
  if (h.track_distance_m !== null) line += ` · ${formatNumber(h.track_distance_m)} м до трассы`;
  if (showFlight) line += ` · полёт ${h.peak_flight + 1}`;
  const views = `${h.views} ${plural(h.views, "точки", "точек", "точек")}`;
  const third =
    h.located === "beams"
      ? `место вычислено по наклонному лучу с ${views}`
      : h.slant_points > 0
        ? `подтверждён наклонным лучом с ${views}`
        : null;
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex flex-col rounded-md border border-ink-line/60 px-2 py-1.5 text-left hover:bg-ink-bg"
    >
      <span className="flex items-center gap-2">
        <span
          className="inline-flex h-5 min-w-5 shrink-0 items-center justify-center rounded-full px-1 text-[11px] font-bold text-white"
          style={{ background: LEVEL_COLOURS[h.level] }}
        >
          {h.number}
        </span>
        <span className="font-semibold">{formatPpm(h.peak_ppm_m)}</span>
        <span className="ml-auto text-xs text-ink-muted">{formatClock(h.peak_time, tz)}</span>
      </span>
      <span className="text-xs text-ink-muted">{line}</span>
      {third && <span className="text-xs text-brand-accent">{third}</span>}
    </button>
  );
}
