import { describe, expect, it } from "vitest";
import { createWebkitPlatform } from "./webkit";

type Message = { name: string; args: Record<string, unknown> };

// A stand-in for WebKit's script message handler: answers each message with an envelope text.
function fakeWindow(answer: (m: Message) => unknown) {
  const posted: Message[] = [];
  const win = {
    webkit: {
      messageHandlers: {
        olvix: {
          postMessage(message: Message) {
            posted.push(message);
            return Promise.resolve(answer(message));
          },
        },
      },
    },
  } as unknown as Window & { __olvixEvent?: (name: string, payload: unknown) => void };
  return { win, posted };
}

const ok = (value: unknown) => JSON.stringify({ ok: true, value });
const fail = (error: string) => JSON.stringify({ ok: false, error });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("webkit platform", () => {
  it("resolves a command's value and rejects with its message text itself", async () => {
    const { win, posted } = fakeWindow((m) =>
      m.name === "store_location" ? ok("/home/u/.local/share/ru.corvanti.olvix/store") : fail("Command nope not found"),
    );
    const p = createWebkitPlatform(win);
    await expect(p.invoke("store_location")).resolves.toBe("/home/u/.local/share/ru.corvanti.olvix/store");
    const failure = await p.invoke("nope", { a: 1 }).catch((e: unknown) => e);
    expect(failure).toBe("Command nope not found");
    expect(String(failure)).toBe("Command nope not found");
    expect(posted).toEqual([
      { name: "store_location", args: {} },
      { name: "nope", args: { a: 1 } },
    ]);
  });

  it("answers null for the empty answer and rejects a reply that is no envelope", async () => {
    const { win } = fakeWindow((m) => (m.name === "prefs_save" ? ok(null) : "not json"));
    const p = createWebkitPlatform(win);
    await expect(p.invoke("prefs_save", { prefs: {} })).resolves.toBeNull();
    await expect(p.invoke("x")).rejects.toMatch(/^invalid reply/);
  });

  it("registers an event name once, dispatches to every listener, and unregisters after the last", async () => {
    const { win, posted } = fakeWindow(() => ok(null));
    const p = createWebkitPlatform(win);
    const got: unknown[] = [];
    const a = p.listen("import:progress", (x) => got.push(["a", x]));
    const b = p.listen("import:progress", (x) => got.push(["b", x]));
    await a.ready;
    await b.ready;
    win.__olvixEvent!("import:progress", { done: 1, total: 3, current: "b.blv" });
    win.__olvixEvent!("maps:progress", { id: "r", received: 1, total: 2 });
    expect(got).toEqual([
      ["a", { done: 1, total: 3, current: "b.blv" }],
      ["b", { done: 1, total: 3, current: "b.blv" }],
    ]);
    a();
    a();
    await flush();
    expect(posted.map((m) => m.name)).toEqual(["event.listen"]);
    b();
    await flush();
    expect(posted).toEqual([
      { name: "event.listen", args: { event: "import:progress" } },
      { name: "event.unlisten", args: { event: "import:progress" } },
    ]);
  });

  it("an unlisten before the listen resolved still ends with the name unregistered", async () => {
    const { win, posted } = fakeWindow(() => ok(null));
    const p = createWebkitPlatform(win);
    const got: unknown[] = [];
    const off = p.listen("maps:progress", (x) => got.push(x));
    off();
    win.__olvixEvent!("maps:progress", 1);
    await off.ready;
    await flush();
    expect(got).toEqual([]);
    expect(posted.map((m) => m.name)).toEqual(["event.listen", "event.unlisten"]);
  });

  it("sends the shell operations under their bridge names", async () => {
    const { win, posted } = fakeWindow((m) => {
      if (m.name === "dialog.message") return ok("Удалить");
      if (m.name === "updater.check") return ok({ version: "0.2.0", currentVersion: "0.1.1", body: "n", date: null });
      if (m.name === "updater.download_and_install") {
        queueMicrotask(() => {
          win.__olvixEvent!("updater:download", { event: "Started", data: { contentLength: null } });
          win.__olvixEvent!("updater:download", { event: "Finished" });
        });
        return new Promise((resolve) => setTimeout(() => resolve(ok(null)), 0));
      }
      return ok(null);
    });
    const p = createWebkitPlatform(win);
    await expect(
      p.dialogs.message("Удалить объект?", { title: "Corvanti Olvix", kind: "warning", okLabel: "Удалить", cancelLabel: "Отмена" }),
    ).resolves.toBe("Удалить");
    const update = await p.updater.check();
    expect(update).toEqual({ version: "0.2.0", body: "n", date: null });
    const events: unknown[] = [];
    await p.updater.downloadAndInstall(update!, (e) => events.push(e));
    expect(events).toEqual([{ event: "Started", data: { contentLength: null } }, { event: "Finished" }]);
    void p.process.exit(0);
    await flush();
    expect(posted.map((m) => m.name)).toEqual([
      "dialog.message",
      "updater.check",
      "event.listen",
      "updater.download_and_install",
      "event.unlisten",
      "process.exit",
    ]);
    expect(posted[0]!.args).toEqual({
      message: "Удалить объект?",
      title: "Corvanti Olvix",
      kind: "warning",
      okLabel: "Удалить",
      cancelLabel: "Отмена",
    });
    expect(posted.at(-1)!.args).toEqual({ code: 0 });
  });

  it("fileSrc encodes the path as one component", () => {
    const p = createWebkitPlatform(fakeWindow(() => ok(null)).win);
    expect(p.fileSrc("pmt", "overview/3/4/2")).toBe("pmt://localhost/overview%2F3%2F4%2F2");
  });
});
