// webkit.ts: the platform over the web view's bridge (docs/bridge.md). A call posts
// {name, args} to a script message handler and gets back a promise of one JSON text, the
// envelope {"ok":true,"value":…} or {"ok":false,"error":"text"}; native events arrive through
// one global function.
import type { DownloadEvent, Platform, Unlisten, Update } from "./platform";
import { schemeUrl } from "./platform";

// The handler names and the event function, as docs/bridge.md fixes them.
const COMMANDS = "olvix";
const SHELL = "olvix_shell";
const EVENT_FUNCTION = "__olvixEvent";

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface WebkitWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  [EVENT_FUNCTION]?: (event: string, payload: unknown) => void;
}

type Envelope = { ok: true; value: unknown } | { ok: false; error: string };

// The reply's envelope as the value it carries, or a rejection with the failure's text itself.
function unwrap<T>(reply: unknown): Promise<T> {
  let envelope: Envelope;
  try {
    envelope = JSON.parse(String(reply)) as Envelope;
  } catch {
    return Promise.reject(`Ответ приложения не разобрать: ${String(reply).slice(0, 200)}`);
  }
  if (envelope.ok) return Promise.resolve(envelope.value as T);
  return Promise.reject(String(envelope.error));
}

export function createWebkitPlatform(target: Window = window): Platform {
  const page = target as unknown as WebkitWindow;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();

  // One function for every native event: the page, not the shell, keeps who listens to what.
  page[EVENT_FUNCTION] = (event: string, payload: unknown) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const listener of [...set]) listener(payload);
  };

  function post<T>(handler: string, name: string, args: Record<string, unknown>): Promise<T> {
    const port = page.webkit?.messageHandlers?.[handler];
    if (!port) return Promise.reject(`Нет связи с приложением: обработчик «${handler}» недоступен.`);
    let reply: Promise<unknown>;
    try {
      reply = port.postMessage({ name, args });
    } catch (failure) {
      return Promise.reject(String(failure));
    }
    return reply.then(unwrap<T>, (failure: unknown) => Promise.reject(String(failure)));
  }

  let nextChannel = 1;
  function channel<T>(onMessage: (message: T) => void): { id: string; close: () => void } {
    const id = `channel:${nextChannel++}`;
    const set = new Set<(payload: unknown) => void>([(payload) => onMessage(payload as T)]);
    listeners.set(id, set);
    return { id, close: () => listeners.delete(id) };
  }

  return {
    invoke: (command, args = {}) => post(COMMANDS, command, args),

    listen<T>(event: string, handler: (payload: T) => void): Unlisten {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = (payload: unknown) => handler(payload as T);
      set.add(entry);
      const unlisten = (() => {
        set.delete(entry);
      }) as Unlisten;
      Object.defineProperty(unlisten, "ready", { value: Promise.resolve() });
      return unlisten;
    },

    fileSrc: schemeUrl,

    dialogs: {
      message: (text, options = {}) => post<string>(SHELL, "dialog_message", { text, ...options }),
      open: ((options = {}) => post(SHELL, "dialog_open", { ...options })) as Platform["dialogs"]["open"],
      save: (options = {}) => post<string | null>(SHELL, "dialog_save", { ...options }),
    },

    process: {
      exit: (code) => post<void>(SHELL, "process_exit", { code }),
      restart: () => post<void>(SHELL, "process_restart", {}),
    },

    updater: {
      check: () => post<Update | null>(SHELL, "updater_check", {}),
      async downloadAndInstall(update: Update, onEvent: (event: DownloadEvent) => void) {
        const progress = channel<DownloadEvent>(onEvent);
        try {
          await post<void>(SHELL, "updater_download_and_install", { version: update.version, channel: progress.id });
        } finally {
          progress.close();
        }
      },
    },
  };
}
