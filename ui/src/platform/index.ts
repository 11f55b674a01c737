// index.ts: what every screen imports to reach the application: commands, events, dialogs,
// process control, the updater and scheme addresses, all through the platform in place.
import type { Platform, Unlisten } from "./platform";
import { createWebkitPlatform } from "./webkit";

export type {
  DialogFilter,
  DownloadEvent,
  MessageOptions,
  OpenOptions,
  Platform,
  SaveOptions,
  Unlisten,
  Update,
} from "./platform";
export { errorText } from "./platform";

let current: Platform | null = null;

/** The platform in place: the web view's bridge unless a test installed another. */
export function platform(): Platform {
  current ??= createWebkitPlatform();
  return current;
}

/** Installs another platform (tests install the fake before rendering). */
export function setPlatform(next: Platform): void {
  current = next;
}

/** Calls a command; resolves to its parsed answer, rejects with its message text. */
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return platform().invoke<T>(command, args);
}

/** Listens to a broadcast event ("import:progress", "maps:progress"). */
export function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
  return platform().listen(event, handler);
}

/** The address of a resource of a URI scheme: "photo", "pmt". */
export function fileSrc(scheme: string, path: string): string {
  return platform().fileSrc(scheme, path);
}

export const dialogs: Platform["dialogs"] = {
  message: (text, options) => platform().dialogs.message(text, options),
  open: ((options?: Parameters<Platform["dialogs"]["open"]>[0]) =>
    platform().dialogs.open(options as never)) as Platform["dialogs"]["open"],
  save: (options) => platform().dialogs.save(options),
};

export const processControl: Platform["process"] = {
  exit: (code) => platform().process.exit(code),
  restart: () => platform().process.restart(),
};

export const updater: Platform["updater"] = {
  check: () => platform().updater.check(),
  downloadAndInstall: (update, onEvent) => platform().updater.downloadAndInstall(update, onEvent),
};
