// RouteStrip.tsx: the pipeline routes of one site as chips, and loading route files. Files are
// imported one after another, each awaited: a file that states no coordinate system opens
// RouteCrsDialog, a failure goes to the banner and the next file follows.
import { useCallback, useEffect, useState } from "react";
import { dialogs, errorText, invoke } from "../../platform";
import type { Track } from "../../records";
import { setError } from "../../state/actions";
import { Button, confirmAction } from "../../widgets";
import { RouteCrsDialog, type TrackOptions } from "./RouteCrsDialog";

type TrackImport = { kind: "need_crs"; message: string } | { kind: "added"; track: Track };

const ROUTE_EXTENSIONS = ["kml", "kmz", "geojson", "json", "shp", "dxf"];

const AUTO: TrackOptions = { crs: { kind: "auto" }, swap_axes: false };

interface Pending {
  path: string;
  message: string;
}

/** A new `showing` count (the search showed the card again) loads the routes again. */
export function RouteStrip({ objectId, showing = 0 }: { objectId: string; showing?: number }) {
  const [routes, setRoutes] = useState<Track[]>([]);
  const [pending, setPending] = useState<Pending | null>(null);

  const load = useCallback(async () => {
    try {
      setRoutes(await invoke<Track[]>("tracks_list", { objectId }));
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [objectId]);

  useEffect(() => {
    void load();
  }, [load, showing]);

  const importFile = async (path: string, options: TrackOptions) => {
    let answer: TrackImport;
    try {
      answer = await invoke<TrackImport>("track_import", { objectId, path, options });
    } catch (failure) {
      // Neither the routes nor a pending request change.
      setError(errorText(failure));
      return;
    }
    if (answer.kind === "need_crs") {
      setPending({ path, message: answer.message });
      return;
    }
    setPending(null);
    await load();
  };

  const chooseFiles = async () => {
    let chosen: string[] | string | null;
    try {
      chosen = await dialogs.open({
        multiple: true,
        title: "Схема трассы",
        filters: [{ name: "Схемы трасс", extensions: [...ROUTE_EXTENSIONS, ...ROUTE_EXTENSIONS.map((e) => e.toUpperCase())] }],
      });
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    if (chosen === null) return;
    for (const path of Array.isArray(chosen) ? chosen : [chosen]) await importFile(path, AUTO);
  };

  const remove = async (route: Track) => {
    if (!(await confirmAction(`Убрать трассу «${route.source}» из объекта?`, "Убрать"))) return;
    try {
      await invoke<null>("track_delete", { objectId, trackId: route.id });
    } catch (failure) {
      setError(errorText(failure));
    }
    await load();
  };

  return (
    <div className="flex flex-wrap items-center gap-1.5 text-xs">
      <span
        className="text-ink-muted"
        title="Схема газопровода объекта из KML, KMZ, GeoJSON, SHP или DXF. Ложится на карту линией, а в акте у каждого очага — расстояние до трубы."
      >
        Трасса газопровода:
      </span>
      {routes.length === 0 ? (
        <span className="text-ink-muted">не загружена — на карте и в акте будет без трубы</span>
      ) : (
        routes.map((route) => (
          <span
            key={route.id}
            className="inline-flex min-w-0 max-w-full items-center gap-1 rounded-full px-2 py-0.5"
            style={{ background: "#efe8f7", color: "#4b2a7b" }}
          >
            <span className="min-w-0 [overflow-wrap:anywhere]">{route.source}</span>
            <button
              type="button"
              title="Убрать трассу"
              aria-label="Убрать трассу"
              className="shrink-0 rounded-full px-1 leading-none hover:bg-white/60"
              onClick={() => void remove(route)}
            >
              ×
            </button>
          </span>
        ))
      )}
      <Button kind="ghost" className="px-2 py-0.5 text-xs" onClick={() => void chooseFiles()}>
        + загрузить схему (KML, SHP, DXF…)
      </Button>
      {pending && (
        <RouteCrsDialog
          path={pending.path}
          message={pending.message}
          onClose={() => setPending(null)}
          onApply={(options) => void importFile(pending.path, options)}
        />
      )}
    </div>
  );
}
