import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakeOptions, type FakePlatform } from "../platform/fake";
import type { MapsState } from "../records";
import { makeMapsState, makeRegion } from "./testing";
import { cachedMapsState, resetMapsCache, useMaps, type UseMaps } from "./useMaps";

function install(handlers: FakeOptions["handlers"]): FakePlatform {
  const fake = createFakePlatform({ handlers });
  setPlatform(fake);
  return fake;
}

// Renders a user of useMaps and hands out its latest result.
function mount(name: string) {
  const ref: { current: UseMaps | null } = { current: null };
  function User() {
    ref.current = useMaps();
    const m = ref.current;
    return (
      <div data-testid={name}>
        {(m.state?.downloading ?? []).join(",")}|{Object.keys(m.progress).join(",")}|{m.error ?? ""}
      </div>
    );
  }
  const view = render(<User />);
  return { ref, view, text: () => screen.getByTestId(name).textContent };
}

const catalogState = (over: Partial<MapsState> = {}) =>
  makeMapsState({ catalog: { built: "2026-09-24", regions: [makeRegion("tula"), makeRegion("tver")] }, ...over });

beforeEach(() => resetMapsCache());
afterEach(() => resetMapsCache());

describe("useMaps", () => {
  it("asks maps_state once; a second user shares the cached state", async () => {
    const fake = install({ maps_state: () => catalogState({ downloading: ["tver"] }) });
    const a = mount("a");
    await act(async () => {});
    expect(a.text()).toBe("tver||");
    const b = mount("b");
    await act(async () => {});
    expect(b.text()).toBe("tver||");
    expect(fake.callsOf("maps_state")).toHaveLength(1);
  });

  it("a failed first read sets the error of the user that asked; the next user asks again", async () => {
    let fail = true;
    const fake = install({ maps_state: () => (fail ? Promise.reject("Нет папки карт") : catalogState()) });
    const a = mount("a");
    await act(async () => {});
    expect(a.text()).toBe("||Нет папки карт");
    fail = false;
    const b = mount("b");
    await act(async () => {});
    expect(fake.callsOf("maps_state")).toHaveLength(2);
    expect(b.text()).toBe("||");
    // The first user got the state through the shared cache, its error stays its own.
    expect(a.ref.current!.state).not.toBeNull();
    expect(a.text()).toBe("||Нет папки карт");
  });

  it("progress is per user: one mounted later lacks the earlier records", async () => {
    const fake = install({ maps_state: () => catalogState() });
    const a = mount("a");
    await act(async () => {});
    act(() => void fake.emit("maps:progress", { id: "tula", received: 10, total: 100 }));
    const b = mount("b");
    await act(async () => {});
    act(() => void fake.emit("maps:progress", { id: "tver", received: 5, total: 100 }));
    expect(a.text()).toBe("|tula,tver|");
    expect(b.text()).toBe("|tver|");
    expect(a.ref.current!.progress.tula).toEqual({ id: "tula", received: 10, total: 100 });
    a.view.unmount();
    b.view.unmount();
    expect(fake.listenerCount("maps:progress")).toBe(0);
  });

  it("download shows at once for every user, then takes the answer and drops its progress", async () => {
    let finish: (state: MapsState) => void = () => {};
    const fake = install({
      maps_state: () => catalogState(),
      maps_download: () => new Promise<MapsState>((resolve) => (finish = resolve)),
    });
    const a = mount("a");
    const b = mount("b");
    await act(async () => {});
    let done: Promise<boolean> = Promise.resolve(false);
    act(() => {
      done = a.ref.current!.download("tula");
    });
    expect(a.text()).toBe("tula||");
    expect(b.text()).toBe("tula||");
    act(() => void fake.emit("maps:progress", { id: "tula", received: 50, total: 100 }));
    expect(a.text()).toBe("tula|tula|");
    await act(async () => finish(catalogState({ installed: [{ id: "tula", size: 1, bounds: [0, 0, 1, 1], max_zoom: 14 }] })));
    expect(await done).toBe(true);
    expect(a.text()).toBe("||");
    expect(b.text()).toBe("|tula|");
    expect(fake.callsOf("maps_download")[0]!.args).toEqual({ id: "tula" });
    expect(cachedMapsState()!.installed.map((r) => r.id)).toEqual(["tula"]);
  });

  it("a failed action shows its text and reads the state again once", async () => {
    const fake = install({
      maps_state: () => catalogState(),
      maps_download: () => Promise.reject("Скачивание остановлено."),
    });
    const a = mount("a");
    await act(async () => {});
    let ok = true;
    await act(async () => {
      ok = await a.ref.current!.download("tula");
    });
    expect(ok).toBe(false);
    expect(a.text()).toBe("||Скачивание остановлено.");
    expect(fake.calls.map((c) => c.command)).toEqual(["maps_state", "maps_download", "maps_state"]);
    // A new action clears the error first.
    fake.handle("maps_remove", () => catalogState());
    await act(async () => void (await a.ref.current!.remove("tver")));
    expect(a.text()).toBe("||");
  });

  it("a failure of the re-read is ignored: the action's own text stays", async () => {
    let reads = 0;
    install({
      maps_state: () => (++reads === 1 ? catalogState() : Promise.reject("второй отказ")),
      maps_refresh_catalog: () => Promise.reject("Сервер карт недоступен"),
    });
    const a = mount("a");
    await act(async () => {});
    await act(async () => void (await a.ref.current!.refreshCatalog()));
    expect(a.text()).toBe("||Сервер карт недоступен");
  });

  it("cancel calls only maps_cancel and shows none of its failure; import and remove send their keys", async () => {
    const fake = install({
      maps_state: () => catalogState(),
      maps_cancel: () => Promise.reject("нет такой загрузки"),
      maps_import: () => catalogState(),
      maps_remove: () => catalogState(),
    });
    const a = mount("a");
    await act(async () => {});
    await act(async () => a.ref.current!.cancel("tula"));
    expect(fake.calls.map((c) => c.command)).toEqual(["maps_state", "maps_cancel"]);
    expect(a.text()).toBe("||");
    await act(async () => void (await a.ref.current!.importFiles(["/media/a.pmtiles"])));
    await act(async () => void (await a.ref.current!.remove("tver")));
    expect(fake.callsOf("maps_cancel")[0]!.args).toEqual({ id: "tula" });
    expect(fake.callsOf("maps_import")[0]!.args).toEqual({ paths: ["/media/a.pmtiles"] });
    expect(fake.callsOf("maps_remove")[0]!.args).toEqual({ id: "tver" });
  });
});
