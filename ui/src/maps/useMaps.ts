// useMaps.ts: the maps state every map view shares. One module-wide copy of the last answered
// MapsState and a set of subscribers: every command answer replaces it for all mounted users at
// once, so the dialog and the survey map always show the same downloads. Progress and errors are
// each user's own.
import { useCallback, useEffect, useMemo, useState } from "react";
import { errorText, invoke, listen } from "../platform";
import type { MapsProgress, MapsState } from "../records";

let cache: MapsState | null = null;
const subscribers = new Set<(state: MapsState) => void>();

/** Stores the state and hands it to every mounted user. */
export function publishMapsState(state: MapsState): void {
  cache = state;
  for (const subscriber of [...subscribers]) subscriber(state);
}

/** The state held now, or null before the first answer. */
export function cachedMapsState(): MapsState | null {
  return cache;
}

/** Forgets the shared state (tests, and nothing else). */
export function resetMapsCache(): void {
  cache = null;
  subscribers.clear();
}

export interface UseMaps {
  state: MapsState | null;
  /** Region id to the last "maps:progress" record received while this user was mounted. */
  progress: Readonly<Record<string, MapsProgress>>;
  /** The last failed action's text, or null. */
  error: string | null;
  clearError: () => void;
  refreshCatalog: () => Promise<boolean>;
  download: (id: string) => Promise<boolean>;
  /** Asks the download to stop; its own maps_download call ends it and answers the state. */
  cancel: (id: string) => Promise<void>;
  importFiles: (paths: string[]) => Promise<boolean>;
  remove: (id: string) => Promise<boolean>;
}

export function useMaps(): UseMaps {
  const [state, setState] = useState<MapsState | null>(cache);
  const [progress, setProgress] = useState<Readonly<Record<string, MapsProgress>>>({});
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    subscribers.add(setState);
    // A state published between the first render and now.
    if (cache) setState(cache);
    else {
      invoke<MapsState>("maps_state").then(publishMapsState, (failure: unknown) => setError(errorText(failure)));
    }
    const off = listen<MapsProgress>("maps:progress", (record) => {
      setProgress((held) => ({ ...held, [record.id]: record }));
    });
    return () => {
      subscribers.delete(setState);
      off();
    };
  }, []);

  // The common action: on success the answer is the new state; on failure the message is shown
  // and the state read again, so that rows stop showing a download the native side no longer runs.
  const run = useCallback(async (command: string, args: Record<string, unknown> = {}): Promise<boolean> => {
    setError(null);
    try {
      publishMapsState(await invoke<MapsState>(command, args));
      return true;
    } catch (failure) {
      setError(errorText(failure));
      try {
        publishMapsState(await invoke<MapsState>("maps_state"));
      } catch {
        // The failure shown is the action's own.
      }
      return false;
    }
  }, []);

  const clearError = useCallback(() => setError(null), []);
  const refreshCatalog = useCallback(() => run("maps_refresh_catalog"), [run]);
  const importFiles = useCallback((paths: string[]) => run("maps_import", { paths }), [run]);
  const remove = useCallback((id: string) => run("maps_remove", { id }), [run]);
  const cancel = useCallback(async (id: string) => {
    try {
      await invoke<null>("maps_cancel", { id });
    } catch {
      // Not shown: the download goes on and can be stopped again.
    }
  }, []);
  const download = useCallback(
    async (id: string) => {
      // The row shows the download at once; the command answers only when it has ended.
      if (cache && !cache.downloading.includes(id)) {
        publishMapsState({ ...cache, downloading: [...cache.downloading, id] });
      }
      const ok = await run("maps_download", { id });
      setProgress((held) => {
        if (!(id in held)) return held;
        const { [id]: _ended, ...rest } = held;
        return rest;
      });
      return ok;
    },
    [run],
  );

  return useMemo(
    () => ({ state, progress, error, clearError, refreshCatalog, download, cancel, importFiles, remove }),
    [state, progress, error, clearError, refreshCatalog, download, cancel, importFiles, remove],
  );
}
