// RegionRow.tsx: one catalogue region: its name, a bar while it downloads, its size and the one
// action that fits (download, stop, or remove an installed one).
import { memo } from "react";
import type { CatalogRegion } from "../records";
import { Button } from "../widgets";
import { formatSize } from "./regions";
import type { UseMaps } from "./useMaps";

export interface RegionRowProps {
  region: CatalogRegion;
  maps: UseMaps;
  isInstalled: boolean;
}

/** The share downloaded, 0 to 100; 0 without a progress record of a known total. */
export function downloadPercent(received: number | undefined, total: number | undefined): number {
  if (received === undefined || total === undefined || !(total > 0)) return 0;
  return Math.min(100, (received / total) * 100);
}

function RegionRowView({ region, maps, isInstalled }: RegionRowProps) {
  const downloading = maps.state?.downloading.includes(region.id) ?? false;
  const record = maps.progress[region.id];
  const percent = downloadPercent(record?.received, record?.total);
  return (
    <div className="flex items-center gap-3 px-3 py-1.5 text-sm hover:bg-ink-bg" data-testid={`region-${region.id}`}>
      <div className="min-w-0 flex-1">
        <div className="truncate text-ink" title={region.name}>
          {region.name}
        </div>
        {downloading && (
          <div className="mt-1 h-1 overflow-hidden rounded bg-ink-line/40">
            <div role="progressbar" className="h-full bg-brand-accent" style={{ width: `${percent}%` }} />
          </div>
        )}
      </div>
      <div className="w-32 shrink-0 text-right text-xs tabular-nums text-ink-muted">
        {downloading && record ? `${formatSize(record.received)} / ${formatSize(region.size)}` : formatSize(region.size)}
      </div>
      <div className="flex w-36 shrink-0 items-center justify-end gap-1">
        {downloading ? (
          <Button kind="ghost" className="px-2 py-0.5" onClick={() => void maps.cancel(region.id)}>
            Остановить
          </Button>
        ) : isInstalled ? (
          <>
            <span className="text-emerald-700" aria-label="установлено">
              ✓
            </span>
            <Button kind="ghost" className="px-2 py-0.5" onClick={() => void maps.remove(region.id)}>
              Удалить
            </Button>
          </>
        ) : (
          <Button kind="ghost" className="px-2 py-0.5" onClick={() => void maps.download(region.id)}>
            Скачать
          </Button>
        )}
      </div>
    </div>
  );
}

// Progress events arrive many times a second for one region; a row redraws only when what it
// shows changed (the actions of `maps` keep their identity for the user's lifetime).
export const RegionRow = memo(RegionRowView, (before, after) => {
  const id = after.region.id;
  return (
    before.region === after.region &&
    before.isInstalled === after.isInstalled &&
    before.maps.progress[id] === after.maps.progress[id] &&
    (before.maps.state?.downloading.includes(id) ?? false) === (after.maps.state?.downloading.includes(id) ?? false) &&
    before.maps.cancel === after.maps.cancel &&
    before.maps.remove === after.maps.remove &&
    before.maps.download === after.maps.download
  );
});
