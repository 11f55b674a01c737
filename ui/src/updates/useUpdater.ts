// useUpdater.ts: the self-update for the frame: its state and the operations, with one silent
// check when the page starts.
import { useEffect, useState, useSyncExternalStore } from "react";
import { createUpdaterController, type UpdaterState } from "./updaterController";

export interface UseUpdater extends UpdaterState {
  /** A check that reports its outcome. */
  check(): void;
  install(): void;
  restart(): void;
  dismiss(): void;
}

export function useUpdater(): UseUpdater {
  const [controller] = useState(createUpdaterController);
  const state = useSyncExternalStore(controller.store.subscribe, controller.store.get, controller.store.get);

  useEffect(() => {
    void controller.check(true);
    return () => controller.dispose();
  }, [controller]);

  return {
    ...state,
    check: () => void controller.check(false),
    install: () => void controller.install(),
    restart: () => void controller.restart(),
    dismiss: controller.dismiss,
  };
}
