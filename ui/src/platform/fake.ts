// fake.ts: the platform in memory, for unit tests. Each test gives its own command handlers,
// scripted dialog answers and updater; the fake records every call and emits events on demand.
import type {
  DownloadEvent,
  MessageOptions,
  OpenOptions,
  Platform,
  SaveOptions,
  Unlisten,
  Update,
} from "./platform";
import { schemeUrl } from "./platform";

/** A command body: answers a value (or a promise of one); throwing a string or rejecting fails it. */
export type Handler = (args: Record<string, unknown>) => unknown;

export interface ScriptedUpdater {
  /** The outcome of the next checks, in order; the last one repeats. Default: no update. */
  checks?: Array<Update | null | { fail: string }>;
  /** The events of a download and how it ends. Default: Started, Finished, success. */
  download?: { events: DownloadEvent[]; fail?: string };
}

export interface FakeOptions {
  handlers?: Record<string, Handler>;
  /** Answers of `dialogs.message`, `open` and `save`, taken in order; a `{ fail }` rejects. */
  messages?: Array<string | { fail: string }>;
  opens?: Array<string | string[] | null | { fail: string }>;
  saves?: Array<string | null | { fail: string }>;
  updater?: ScriptedUpdater;
}

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export interface FakePlatform extends Platform {
  /** Every command call, in order. */
  readonly calls: Call[];
  /** Every dialog shown: its kind and options. */
  readonly dialogCalls: Array<{ kind: "message" | "open" | "save"; text?: string; options: unknown }>;
  readonly exits: number[];
  readonly restarts: number;
  readonly updateChecks: number;
  /** Replaces or adds a command handler. */
  handle(command: string, handler: Handler): void;
  /** Sends an event to every listener of `event`; answers how many got it. */
  emit(event: string, payload: unknown): number;
  /** How many listeners `event` has now. */
  listenerCount(event: string): number;
  /** The calls of one command. */
  callsOf(command: string): Call[];
}

type Scripted<T> = T | { fail: string };

function isFailure<T>(answer: Scripted<T>): answer is { fail: string } {
  return typeof answer === "object" && answer !== null && !Array.isArray(answer) && "fail" in answer;
}

// Takes the next scripted answer; the last one repeats, and with none the fallback answers.
function take<T>(queue: Array<Scripted<T>>, fallback: T): Promise<T> {
  const answer = queue.length > 1 ? queue.shift()! : queue.length === 1 ? queue[0]! : fallback;
  return isFailure(answer) ? Promise.reject(answer.fail) : Promise.resolve(answer);
}

export function createFakePlatform(options: FakeOptions = {}): FakePlatform {
  const handlers = new Map<string, Handler>(Object.entries(options.handlers ?? {}));
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const messages = [...(options.messages ?? [])];
  const opens = [...(options.opens ?? [])];
  const saves = [...(options.saves ?? [])];
  const checks = [...(options.updater?.checks ?? [])];
  const download = options.updater?.download ?? {
    events: [{ event: "Started", data: { contentLength: 0 } }, { event: "Finished" }],
  };
  const calls: Call[] = [];
  const dialogCalls: FakePlatform["dialogCalls"] = [];
  const exits: number[] = [];
  let restarts = 0;
  let updateChecks = 0;

  const fake: FakePlatform = {
    calls,
    dialogCalls,
    exits,
    get restarts() {
      return restarts;
    },
    get updateChecks() {
      return updateChecks;
    },

    invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
      calls.push({ command, args });
      const handler = handlers.get(command);
      // The shell's own refusal of a name it does not know.
      if (!handler) return Promise.reject(`Command ${command} not found`);
      try {
        // A round trip through JSON, as over the bridge: the page never shares objects with a handler.
        return Promise.resolve(handler(structuredClone(args))).then(
          (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value))) as T,
          (failure: unknown) => Promise.reject(String(failure)),
        );
      } catch (failure) {
        return Promise.reject(String(failure));
      }
    },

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
      message(text: string, options?: MessageOptions) {
        dialogCalls.push({ kind: "message", text, options });
        return take(messages, options?.okLabel ?? "Ok");
      },
      open(options?: OpenOptions) {
        dialogCalls.push({ kind: "open", options });
        return take<string | string[] | null>(opens, null);
      },
      save(options?: SaveOptions) {
        dialogCalls.push({ kind: "save", options });
        return take(saves, null);
      },
    } as Platform["dialogs"],

    process: {
      exit(code: number) {
        exits.push(code);
        return Promise.resolve();
      },
      restart() {
        restarts += 1;
        return Promise.resolve();
      },
    },

    updater: {
      check() {
        updateChecks += 1;
        return take<Update | null>(checks, null);
      },
      async downloadAndInstall(_update: Update, onEvent: (event: DownloadEvent) => void) {
        for (const event of download.events) {
          await Promise.resolve();
          onEvent(event);
        }
        if (download.fail !== undefined) throw download.fail;
      },
    },

    handle(command, handler) {
      handlers.set(command, handler);
    },
    emit(event, payload) {
      const set = listeners.get(event);
      if (!set) return 0;
      for (const listener of [...set]) listener(payload);
      return set.size;
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    callsOf(command) {
      return calls.filter((call) => call.command === command);
    },
  };
  return fake;
}
