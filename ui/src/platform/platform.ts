// platform.ts: the one seam between the page and the application around it. Screens import the
// functions of ./index.ts, never the bridge; tests swap in the in-memory fake of ./fake.ts.

/** Stops a listener. Safe to call at any time, also before `ready` settled, and more than once. */
export interface Unlisten {
  (): void;
  /** Settles once the listener receives events (a handler added before it may miss early ones). */
  readonly ready: Promise<void>;
}


export type MessageKind = "info" | "warning" | "error";

export interface MessageOptions {
  title?: string;
  kind?: MessageKind;
  okLabel?: string;
  /** With a cancel label the dialog asks a question; without, it only informs. */
  cancelLabel?: string;
}

export interface DialogFilter {
  name: string;
  /** Without the dot; the page names every extension in lower and in upper case. */
  extensions: string[];
}

export interface OpenOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface Dialogs {
  /** Answers the label of the button pressed. */
  message(text: string, options?: MessageOptions): Promise<string>;
  /** Answers the chosen path(s), or null when the user cancelled. */
  open(options?: OpenOptions & { multiple?: false }): Promise<string | null>;
  open(options: OpenOptions & { multiple: true }): Promise<string[] | null>;
  /** Answers the chosen path, or null when the user cancelled. */
  save(options?: SaveOptions): Promise<string | null>;
}

export interface ProcessControl {
  exit(code: number): Promise<void>;
  restart(): Promise<void>;
}

/** An update the updater's last check offered. */
export interface Update {
  version: string;
  /** The release notes, null when the manifest has none. */
  body: string | null;
  date: string | null;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface Updater {
  /** The update offered, or null when this version is the newest. */
  check(): Promise<Update | null>;
  /** Downloads the update that `check` offered, verifies its signature and installs it. */
  downloadAndInstall(update: Update, onEvent: (event: DownloadEvent) => void): Promise<void>;
}

/**
 * Every call answers a promise. A command resolves to its parsed JSON answer (null for the empty
 * answer) and rejects with its message text itself, a plain string, so `String(failure)` is the
 * text the user sees, unchanged.
 */
export interface Platform {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (payload: T) => void): Unlisten;
  /** The address of a resource of one of the application's URI schemes. */
  fileSrc(scheme: string, path: string): string;
  dialogs: Dialogs;
  process: ProcessControl;
  updater: Updater;
}

/** The text the user sees for a failure: a command's rejection is its message, unchanged. */
export function errorText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

/** `fileSrc` on this platform: the scheme, "://localhost/" and the path as one URI component. */
export function schemeUrl(scheme: string, path: string): string {
  return `${scheme}://localhost/${encodeURIComponent(path)}`;
}
