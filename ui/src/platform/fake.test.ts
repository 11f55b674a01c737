import { describe, expect, it } from "vitest";
import { createFakePlatform } from "./fake";

describe("the in-memory platform", () => {
  it("answers through JSON, refuses unknown names as the shell does, and records calls", async () => {
    const held = { name: "A" };
    const fake = createFakePlatform({
      handlers: { object_create: ({ name }) => ({ ...held, name }), prefs_save: () => undefined, boom: () => { throw "Сбой"; } },
    });
    const answer = await fake.invoke<{ name: string }>("object_create", { name: "ГРС" });
    expect(answer).toEqual({ name: "ГРС" });
    expect(await fake.invoke("prefs_save", { prefs: {} })).toBeNull();
    await expect(fake.invoke("Prefs_get")).rejects.toBe("Command Prefs_get not found");
    await expect(fake.invoke("boom")).rejects.toBe("Сбой");
    expect(fake.calls.map((c) => c.command)).toEqual(["object_create", "prefs_save", "Prefs_get", "boom"]);
  });

  it("emits to listeners until they unlisten", async () => {
    const fake = createFakePlatform();
    const got: unknown[] = [];
    const off = fake.listen("import:progress", (p) => got.push(p));
    await off.ready;
    expect(fake.emit("import:progress", { done: 1, total: 2, current: "a.csv" })).toBe(1);
    off();
    off();
    expect(fake.emit("import:progress", { done: 2, total: 2, current: "" })).toBe(0);
    expect(got).toEqual([{ done: 1, total: 2, current: "a.csv" }]);
  });

  it("plays scripted dialog answers in order, the last one repeating", async () => {
    const fake = createFakePlatform({ opens: ["/a.csv", null], saves: [{ fail: "нет окна" }] });
    expect(await fake.dialogs.open()).toBe("/a.csv");
    expect(await fake.dialogs.open()).toBeNull();
    expect(await fake.dialogs.open()).toBeNull();
    await expect(fake.dialogs.save()).rejects.toBe("нет окна");
    expect(fake.dialogCalls.map((c) => c.kind)).toEqual(["open", "open", "open", "save"]);
  });
});
