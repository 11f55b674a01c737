// MapLegend.tsx: what the map's colours and marks mean, in one wrapping line under the map.
import type { CSSProperties, ReactNode } from "react";
import { formatNumber, LEVEL_COLOURS } from "../../format";
import type { Levels } from "../../records";

function Item({ mark, children }: { mark: CSSProperties; children: ReactNode }) {
  return (
    <span className="inline-flex items-center gap-1.5">
      <span className="inline-block shrink-0 rounded-full" style={{ width: 10, height: 10, ...mark }} />
      {children}
    </span>
  );
}

export function MapLegend({ levels, pipes }: { levels: Levels; pipes: boolean }) {
  const n = (value: number) => formatNumber(value);
  const ring = (width: number, colour: string, size = 10): CSSProperties => ({
    background: "#FFFFFF",
    border: `${width}px solid ${colour}`,
    width: size,
    height: size,
  });
  return (
    <div className="flex flex-wrap items-center gap-x-4 gap-y-1 px-3 py-2 text-xs text-ink" data-testid="map-legend">
      <Item mark={{ background: LEVEL_COLOURS.background }}>фон, до {n(levels.elevated)}</Item>
      <Item mark={{ background: LEVEL_COLOURS.elevated }}>
        повышенная, {n(levels.elevated)}–{n(levels.high)}
      </Item>
      <Item mark={{ background: LEVEL_COLOURS.high }}>высокая, от {n(levels.high)}</Item>
      <Item mark={{ background: LEVEL_COLOURS.extreme }}>от {n(5 * levels.high)}</Item>
      <Item mark={ring(2, LEVEL_COLOURS.high, 14)}>очаг</Item>
      <Item mark={ring(1, LEVEL_COLOURS.extreme, 9)}>одиночный выброс</Item>
      <Item mark={ring(2, LEVEL_COLOURS.elevated, 10)}>наклонный луч</Item>
      {pipes && (
        <span className="inline-flex items-center gap-1.5">
          <span className="inline-block h-[3px] w-4 rounded" style={{ background: LEVEL_COLOURS.pipe }} />
          трасса
        </span>
      )}
      <span className="text-ink-muted">ppm·m · пунктир — куда мог смотреть луч</span>
    </div>
  );
}
