// updaterController.ts: the self-update as a small state machine outside React, so that its
// steps and timers can be driven and tested without a component.
import { updater as platformUpdater, processControl } from "../platform";
import type { Update } from "../platform";
import { createStore, type Store } from "../state/store";
import { updateErrorText } from "./updateErrorText";

export type UpdateStage = "idle" | "checking" | "uptodate" | "available" | "downloading" | "ready" | "failed";

export interface UpdaterState {
  stage: UpdateStage;
  version: string | null;
  notes: string | null;
  /** Share of the download received, 0 to 1; null while the size is not known. */
  progress: number | null;
  error: string | null;
}

export const initialUpdaterState: UpdaterState = {
  stage: "idle",
  version: null,
  notes: null,
  progress: null,
  error: null,
};

/** How long "У вас последняя версия" stays. */
export const UPTODATE_MS = 6000;

export interface UpdaterController {
  store: Store<UpdaterState>;
  /** A check; a silent one (at start) shows neither "checking" nor a failure. */
  check(silent?: boolean): Promise<void>;
  install(): Promise<void>;
  restart(): Promise<void>;
  dismiss(): void;
  /** Stops the pending return to "idle". */
  dispose(): void;
}

export function createUpdaterController(): UpdaterController {
  const store = createStore<UpdaterState>({ ...initialUpdaterState });
  let kept: Update | null = null;
  let uptodateTimer: ReturnType<typeof setTimeout> | null = null;
  // Every change of stage counts, so a timer can tell that "uptodate" gave way meanwhile.
  let stageChanges = 0;

  function set(update: Partial<UpdaterState>) {
    if (update.stage !== undefined && update.stage !== store.get().stage) stageChanges += 1;
    store.set(update);
    if (update.stage === "uptodate") {
      const at = stageChanges;
      if (uptodateTimer !== null) clearTimeout(uptodateTimer);
      uptodateTimer = setTimeout(() => {
        uptodateTimer = null;
        if (stageChanges === at && store.get().stage === "uptodate") set({ stage: "idle" });
      }, UPTODATE_MS);
    }
  }

  async function check(silent = false) {
    if (!silent) set({ stage: "checking", error: null });
    let update: Update | null;
    try {
      update = await platformUpdater.check();
    } catch (failure) {
      if (!silent) set({ stage: "failed", error: updateErrorText(failure) });
      return;
    }
    if (!update) {
      kept = null;
      set({ error: null, stage: silent ? "idle" : "uptodate" });
      return;
    }
    kept = update;
    set({ stage: "available", version: update.version, notes: update.body ?? null, progress: null, error: null });
  }

  async function install() {
    const update = kept;
    if (!update) return;
    set({ stage: "downloading", progress: null, error: null });
    let size = 0;
    let received = 0;
    try {
      await platformUpdater.downloadAndInstall(update, (event) => {
        switch (event.event) {
          case "Started":
            size = event.data.contentLength ?? 0;
            set({ progress: size > 0 ? 0 : null });
            break;
          case "Progress":
            received += event.data.chunkLength;
            if (size > 0) set({ progress: Math.min(received / size, 1) });
            break;
          case "Finished":
            set({ progress: 1 });
            break;
        }
      });
    } catch (failure) {
      set({ stage: "failed", error: updateErrorText(failure) });
      return;
    }
    set({ stage: "ready", progress: 1 });
  }

  return {
    store,
    check,
    install,
    restart: () => processControl.restart(),
    dismiss() {
      set({ stage: "idle", error: null });
    },
    dispose() {
      if (uptodateTimer !== null) clearTimeout(uptodateTimer);
      uptodateTimer = null;
    },
  };
}
