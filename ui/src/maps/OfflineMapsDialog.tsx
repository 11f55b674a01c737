// OfflineMapsDialog.tsx: "Офлайн-карты": the catalogue by federal district with download, stop and
// remove per region, installation from files, the catalogue refresh, and the regions installed
// that the catalogue does not list. Drawn above everything, the settings dialog included.
import { useMemo, useRef, useState } from "react";
import { dialogs } from "../platform";
import { Button, CloseButton, TextInput, useDialog } from "../widgets";
import { RegionRow } from "./RegionRow";
import { formatSize, listRegions } from "./regions";
import { useMaps } from "./useMaps";

export function OfflineMapsDialog({ onClose }: { onClose: () => void }) {
  const maps = useMaps();
  const [search, setSearch] = useState("");
  const [toggled, setToggled] = useState<ReadonlyMap<string, boolean>>(new Map());
  const [busy, setBusy] = useState(false);
  const panel = useRef<HTMLDivElement>(null);
  // The focus and Tab stay in the dialog; it closes by its "✕" and a press on the backdrop
  // only, as it always has: Escape here closes nothing (nor the settings dialog beneath).
  useDialog(panel, { onEscape: null });

  const list = useMemo(() => listRegions(maps.state, search, toggled), [maps.state, search, toggled]);
  const installedIds = useMemo(() => new Set(maps.state?.installed.map((r) => r.id) ?? []), [maps.state]);

  const toggle = (district: string, open: boolean) => {
    setToggled((held) => new Map(held).set(district, !open));
  };

  const whileBusy = async (work: () => Promise<unknown>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const importFromFiles = async () => {
    let chosen: string[] | string | null;
    try {
      chosen = await dialogs.open({
        title: "Карты для установки",
        multiple: true,
        filters: [{ name: "Карты PMTiles", extensions: ["pmtiles", "PMTILES"] }],
      });
    } catch {
      return;
    }
    const paths = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
    if (paths.length === 0) return;
    await whileBusy(() => maps.importFiles(paths));
  };

  const folder = maps.state?.folder ?? "";
  const empty = list.groups.length === 0;

  return (
    <div
      className="fixed inset-0 z-[70] flex items-center justify-center bg-ink/50 p-4"
      data-testid="maps-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="Офлайн-карты"
        className="flex max-h-full w-full max-w-2xl flex-col rounded-lg bg-white shadow-xl"
      >
        <div className="flex items-start justify-between gap-3 border-b border-ink-line/60 px-5 py-3">
          <div>
            <h2 className="text-base font-semibold text-ink">Офлайн-карты</h2>
            <p className="mt-1 text-xs text-ink-muted">
              Обзорная карта России и СНГ встроена в программу. Подробная карта — дороги, здания, реки — ставится по
              субъектам: скачайте с сервера Corvanti или установите файлы с флешки.
            </p>
          </div>
          <button
            type="button"
            aria-label="Закрыть"
            className="h-7 w-7 shrink-0 rounded-md text-ink-muted hover:bg-ink-bg hover:text-ink"
            onClick={onClose}
          >
            ✕
          </button>
        </div>

        <div className="flex flex-wrap items-center gap-2 px-5 py-3">
          <TextInput
            className="min-w-40 flex-1"
            placeholder="Найти субъект"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <Button disabled={busy} onClick={() => void importFromFiles()}>
            Установить из файлов…
          </Button>
          <Button
            disabled={busy}
            title="Получить свежий перечень карт с сервера"
            onClick={() => void whileBusy(maps.refreshCatalog)}
          >
            Обновить перечень
          </Button>
        </div>

        {maps.error !== null && (
          <div role="alert" className="mx-5 mb-3 flex items-start gap-2 rounded-md border border-red-300 bg-red-50 px-3 py-2">
            <div className="min-w-0 flex-1 whitespace-pre-wrap break-words text-sm text-red-800">{maps.error}</div>
            <CloseButton className="h-5 w-5" aria-label="Скрыть ошибку" title="Скрыть" onClick={maps.clearError} />
          </div>
        )}

        <div className="min-h-0 flex-1 overflow-y-auto border-y border-ink-line/60" data-testid="maps-list">
          {empty && (
            <p className="px-5 py-6 text-center text-sm text-ink-muted">
              {search !== "" ? "Ничего не найдено." : "Перечень карт пуст — нажмите «Обновить перечень»."}
            </p>
          )}
          {list.groups.map((group) => (
            <div key={group.district}>
              <button
                type="button"
                aria-expanded={group.open}
                className="flex w-full items-center justify-between gap-3 bg-ink-bg/60 px-3 py-1.5 text-left text-sm font-medium text-ink hover:bg-ink-bg"
                onClick={() => toggle(group.district, group.open)}
              >
                <span className="min-w-0 truncate">
                  {group.open ? "▾" : "▸"} {group.district} федеральный округ
                </span>
                <span className="shrink-0 text-xs font-normal text-ink-muted">
                  {group.installed > 0 ? `установлено ${group.installed} из ${group.regions.length}` : group.regions.length}
                </span>
              </button>
              {group.open &&
                group.regions.map((region) => (
                  <RegionRow key={region.id} region={region} maps={maps} isInstalled={installedIds.has(region.id)} />
                ))}
            </div>
          ))}
          {list.others.length > 0 && (
            <div>
              <div className="bg-ink-bg/60 px-3 py-1.5 text-sm font-medium text-ink">Другие карты</div>
              {list.others.map((region) => (
                <div key={region.id} className="flex items-center gap-3 px-3 py-1.5 text-sm" data-testid={`other-${region.id}`}>
                  <span className="min-w-0 flex-1 truncate font-mono text-xs text-ink" title={region.id}>
                    {region.id}
                  </span>
                  <span className="w-32 shrink-0 text-right text-xs tabular-nums text-ink-muted">{formatSize(region.size)}</span>
                  <div className="flex w-36 shrink-0 justify-end">
                    <Button kind="ghost" className="px-2 py-0.5" onClick={() => void maps.remove(region.id)}>
                      Удалить
                    </Button>
                  </div>
                </div>
              ))}
            </div>
          )}
        </div>

        <div className="flex items-center justify-between gap-4 px-5 py-2 text-xs text-ink-muted">
          <span className="min-w-0 truncate" title={`Папка карт: ${folder}`}>
            Папка карт: {folder}
          </span>
          <span className="shrink-0">Установлено: {formatSize(list.totalInstalled)} · © участники OpenStreetMap</span>
        </div>
      </div>
    </div>
  );
}
