// store.ts: the page's shared state, outside React; components subscribe to the slice they show,
// so that a change re-renders only the components whose slice changed.
import { useSyncExternalStore } from "react";
import type { Preferences, Selection, Survey, SurveyAnalysis, View } from "../records";

export interface AppState {
  view: View;
  /** The error banner's text; null hides it. */
  error: string | null;
  /** An import or an act export is running. */
  isBusy: boolean;
  prefs: Preferences | null;
  objectId: string | null;
  survey: Survey | null;
  /** Null until it arrives and whenever it is out of date. */
  analysis: SurveyAnalysis | null;
  analyzing: boolean;
  selected: Selection | null;
  /** The analysis map as a JPEG data URL: the act's map picture. */
  mapSnapshot: string | null;
}

export const initialState: AppState = {
  view: "objects",
  error: null,
  isBusy: false,
  prefs: null,
  objectId: null,
  survey: null,
  analysis: null,
  analyzing: false,
  selected: null,
  mapSnapshot: null,
};

export interface Store<S> {
  get(): S;
  /** Replaces the keys given and keeps the others; listeners hear of it only when a key changed. */
  set(update: Partial<S>): void;
  subscribe(listener: () => void): () => void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(update) {
      let changed = false;
      for (const key of Object.keys(update) as Array<keyof S>) {
        if (!Object.is(state[key], update[key])) changed = true;
      }
      if (!changed) return;
      state = { ...state, ...update };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

export const appStore: Store<AppState> = createStore<AppState>(initialState);

/** Puts the store back to its initial state (tests, and nothing else). */
export function resetAppStore(): void {
  appStore.set({ ...initialState });
}

/**
 * The slice of the state a component shows. `select` must return a piece of the state as stored
 * (a key, or a value computed to a number, text or boolean), never a new object or array: that
 * would be a change on every read and re-render forever.
 */
export function useApp<T>(select: (state: AppState) => T): T {
  return useSyncExternalStore(
    appStore.subscribe,
    () => select(appStore.get()),
    () => select(appStore.get()),
  );
}
