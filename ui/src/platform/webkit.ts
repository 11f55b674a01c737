// webkit.ts: the platform over the web view's bridge, exactly as docs/bridge.md describes it.
// Every call, the application's commands and the shell's own operations alike, posts
// {name, args} to the script message handler `olvix`, whose promise resolves with one JSON text,
// {"ok":true,"value":…} or {"ok":false,"error":"text"}. Native events arrive through the one
// global function `__olvixEvent(name, payload)`.
import type { DownloadEvent, Platform, Unlisten, Update } from "./platform";
import { schemeUrl } from "./platform";

const HANDLER = "olvix";
const EVENT_FUNCTION = "__olvixEvent";
const DOWNLOAD_EVENT = "updater:download";

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface WebkitWindow {
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  [EVENT_FUNCTION]?: (event: string, payload: unknown) => void;
}

type Envelope = { ok: true; value: unknown } | { ok: false; error: string };

/** The envelope's value, or a rejection with the failure's text itself (a string, not an Error). */
export function unwrapReply<T>(reply: unknown): Promise<T> {
  let envelope: Envelope;
  try {
    envelope = JSON.parse(String(reply)) as Envelope;
  } catch {
    return Promise.reject(`invalid reply: ${String(reply).slice(0, 200)}`);
  }
  if (envelope && envelope.ok === true) return Promise.resolve(envelope.value as T);
  if (envelope && envelope.ok === false) return Promise.reject(String(envelope.error));
  return Promise.reject(`invalid reply: ${String(reply).slice(0, 200)}`);
}

// Who listens to one event name on the page, and whether the shell sends it yet.
interface EventSlot {
  handlers: Set<(payload: unknown) => void>;
  registered: boolean;
  pending: Promise<void> | null;
}

export function createWebkitPlatform(target: Window = window): Platform {
  const page = target as unknown as WebkitWindow;
  const slots = new Map<string, EventSlot>();

  function post<T>(name: string, args: Record<string, unknown>): Promise<T> {
    const port = page.webkit?.messageHandlers?.[HANDLER];
    if (!port) return Promise.reject(`Command ${name} not found`);
    let reply: Promise<unknown>;
    try {
      reply = Promise.resolve(port.postMessage({ name, args }));
    } catch (failure) {
      return Promise.reject(String(failure));
    }
    return reply.then(unwrapReply<T>, (failure: unknown) => Promise.reject(String(failure)));
  }

  // The page, not the shell, keeps who listens to what; the shell only needs to know a name
  // has listeners at all.
  page[EVENT_FUNCTION] = (event: string, payload: unknown) => {
    const slot = slots.get(event);
    if (!slot) return;
    for (const handler of [...slot.handlers]) {
      try {
        handler(payload);
      } catch (failure) {
        // One listener's fault must not keep the event from the others.
        console.error(failure);
      }
    }
  };

  // Brings the shell's registration in line with the page's listeners, one request at a time;
  // the promise settles once the two agree (or a request was refused: the next change retries).
  function sync(event: string, slot: EventSlot): Promise<void> {
    if (slot.pending) return slot.pending;
    const wanted = slot.handlers.size > 0;
    if (wanted === slot.registered) return Promise.resolve();
    let refused = false;
    const step = post<null>(wanted ? "event.listen" : "event.unlisten", { event }).then(
      () => {
        slot.registered = wanted;
      },
      () => {
        refused = true;
      },
    );
    slot.pending = step.then(() => {
      slot.pending = null;
      return refused ? undefined : sync(event, slot);
    });
    return slot.pending;
  }

  function listen<T>(event: string, handler: (payload: T) => void): Unlisten {
    let slot = slots.get(event);
    if (!slot) {
      slot = { handlers: new Set(), registered: false, pending: null };
      slots.set(event, slot);
    }
    const entry = (payload: unknown) => handler(payload as T);
    slot.handlers.add(entry);
    const ready = sync(event, slot);
    const own = slot;
    const unlisten = (() => {
      if (own.handlers.delete(entry)) void sync(event, own);
    }) as Unlisten;
    Object.defineProperty(unlisten, "ready", { value: ready });
    return unlisten;
  }

  return {
    invoke: (command, args = {}) => post(command, args),
    listen,
    fileSrc: schemeUrl,

    dialogs: {
      message: (text, options = {}) => post<string>("dialog.message", { ...options, message: text }),
      open: ((options = {}) => post("dialog.open", { ...options })) as Platform["dialogs"]["open"],
      save: (options = {}) => post<string | null>("dialog.save", { ...options }),
    },

    process: {
      exit: (code) => post<void>("process.exit", { code }),
      restart: () => post<void>("process.restart", {}),
    },

    updater: {
      async check() {
        const found = await post<{ version: string; body?: string | null; date?: string | null } | null>(
          "updater.check",
          {},
        );
        return found ? { version: found.version, body: found.body ?? null, date: found.date ?? null } : null;
      },
      // The shell acts on the update its last check remembered; progress comes as events.
      async downloadAndInstall(_update: Update, onEvent: (event: DownloadEvent) => void) {
        const unlisten = listen<DownloadEvent>(DOWNLOAD_EVENT, onEvent);
        try {
          await unlisten.ready;
          await post<null>("updater.download_and_install", {});
        } finally {
          unlisten();
        }
      },
    },
  };
}
