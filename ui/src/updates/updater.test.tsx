import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { setPlatform } from "../platform";
import { createFakePlatform, type FakePlatform, type ScriptedUpdater } from "../platform/fake";
import { UpdateBanner, type UpdateBannerProps } from "./UpdateBanner";
import { createUpdaterController, UPTODATE_MS } from "./updaterController";

const UPDATE = { version: "0.2.0", body: "Исправления <i>карты</i>", date: null };

function install(updater: ScriptedUpdater): FakePlatform {
  const fake = createFakePlatform({ updater });
  setPlatform(fake);
  return fake;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("the update state machine", () => {
  it("a manual check with no update: uptodate, then idle after 6 s", async () => {
    install({ checks: [null] });
    const c = createUpdaterController();
    const stages: string[] = [];
    c.store.subscribe(() => stages.push(c.store.get().stage));
    await c.check();
    expect(stages).toEqual(["checking", "uptodate"]);
    await vi.advanceTimersByTimeAsync(UPTODATE_MS - 1);
    expect(c.store.get().stage).toBe("uptodate");
    await vi.advanceTimersByTimeAsync(1);
    expect(c.store.get().stage).toBe("idle");
  });

  it("uptodate that changed meanwhile stays changed", async () => {
    install({ checks: [null, UPDATE] });
    const c = createUpdaterController();
    await c.check();
    await vi.advanceTimersByTimeAsync(3000);
    await c.check();
    expect(c.store.get().stage).toBe("available");
    await vi.advanceTimersByTimeAsync(UPTODATE_MS);
    expect(c.store.get().stage).toBe("available");
  });

  it("a silent check shows neither checking nor a failure", async () => {
    install({ checks: [{ fail: "DNS error" }] });
    const c = createUpdaterController();
    const listener = vi.fn();
    c.store.subscribe(listener);
    await c.check(true);
    expect(listener).not.toHaveBeenCalled();
    expect(c.store.get()).toMatchObject({ stage: "idle", error: null });
  });

  it("a silent check with no update stays idle", async () => {
    install({ checks: [null] });
    const c = createUpdaterController();
    await c.check(true);
    expect(c.store.get().stage).toBe("idle");
  });

  it("a manual check that fails shows its message", async () => {
    install({ checks: [{ fail: "The signature verification failed" }] });
    const c = createUpdaterController();
    await c.check();
    expect(c.store.get()).toMatchObject({
      stage: "failed",
      error: "Подпись обновления неверна. Файл повреждён или подменён — установка отменена.",
    });
    c.dismiss();
    expect(c.store.get()).toMatchObject({ stage: "idle", error: null });
  });

  it("keeps the update found; notes null when it has none", async () => {
    install({ checks: [{ ...UPDATE, body: null }] });
    const c = createUpdaterController();
    await c.check(true);
    expect(c.store.get()).toEqual({ stage: "available", version: "0.2.0", notes: null, progress: null, error: null });
  });

  it.each([
    ["Started without size", [{ event: "Started", data: {} }], null],
    ["Started with size 0", [{ event: "Started", data: { contentLength: 0 } }], null],
    [
      "1000, then 250 twice",
      [
        { event: "Started", data: { contentLength: 1000 } },
        { event: "Progress", data: { chunkLength: 250 } },
        { event: "Progress", data: { chunkLength: 250 } },
      ],
      0.5,
    ],
    [
      "more than the size",
      [
        { event: "Started", data: { contentLength: 100 } },
        { event: "Progress", data: { chunkLength: 150 } },
      ],
      1,
    ],
    ["chunks without size", [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 5 } }], null],
  ] as const)("download progress: %s → %s", async (_name, events, progress) => {
    install({ checks: [UPDATE], download: { events: [...events], fail: "stop" } });
    const c = createUpdaterController();
    await c.check(true);
    await c.install();
    // The download fails at its end ("stop"), which leaves the last progress it reported.
    expect(c.store.get().progress).toBe(progress);
    expect(c.store.get().stage).toBe("failed");
  });

  it("an installation ends ready with progress 1", async () => {
    install({ checks: [UPDATE], download: { events: [{ event: "Started", data: {} }, { event: "Finished" }] } });
    const c = createUpdaterController();
    await c.install();
    expect(c.store.get().stage).toBe("idle");
    await c.check(true);
    await c.install();
    expect(c.store.get()).toMatchObject({ stage: "ready", progress: 1, version: "0.2.0" });
  });

  it("restart asks the process service", async () => {
    const fake = install({});
    const c = createUpdaterController();
    await c.restart();
    expect(fake.restarts).toBe(1);
  });
});

function banner(props: Partial<UpdateBannerProps>) {
  const all: UpdateBannerProps = {
    stage: "idle",
    version: "0.2.0",
    notes: null,
    progress: null,
    error: null,
    busyWithWork: false,
    onInstall: vi.fn(),
    onRestart: vi.fn(),
    onDismiss: vi.fn(),
    ...props,
  };
  render(<UpdateBanner {...all} />);
  return all;
}

describe("UpdateBanner", () => {
  it.each(["idle", "checking", "uptodate"] as const)("%s draws nothing", (stage) => {
    banner({ stage });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("available: the version, the notes as plain text, install and dismiss", () => {
    const props = banner({ stage: "available", notes: UPDATE.body });
    const strip = screen.getByRole("status");
    expect(strip.textContent).toContain("Доступна версия 0.2.0 — Исправления <i>карты</i>");
    expect(strip.querySelector("i")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Обновить" }));
    fireEvent.click(screen.getByRole("button", { name: "Закрыть" }));
    expect(props.onInstall).toHaveBeenCalledTimes(1);
    expect(props.onDismiss).toHaveBeenCalledTimes(1);
  });

  it.each([
    [null, "Загрузка обновления…", "40%"],
    [0.5, "Загрузка обновления — 50%", "50%"],
    [0.004, "Загрузка обновления — 0%", "0%"],
  ])("downloading at %s", (progress, text, width) => {
    banner({ stage: "downloading", progress });
    expect(screen.getByRole("status").textContent).toBe(text);
    expect(screen.getByTestId("update-progress").style.width).toBe(width);
    expect(screen.queryByRole("button", { name: "Закрыть" })).toBeNull();
  });

  it("failed: the message, can be dismissed", () => {
    banner({ stage: "failed", error: "Для вашей системы обновление пока не выложено." });
    expect(screen.getByRole("status").textContent).toBe("Для вашей системы обновление пока не выложено.");
    expect(screen.getByRole("button", { name: "Закрыть" })).toBeTruthy();
  });

  it.each([
    [false, "Версия 0.2.0 установлена. Нужен перезапуск.", false, null],
    [true, "Версия 0.2.0 установлена. Идёт обработка — перезапустите программу, когда она закончится.", true, "Дождитесь окончания обработки"],
  ])("ready, busy %s", (busyWithWork, text, disabled, tooltip) => {
    const props = banner({ stage: "ready", busyWithWork });
    const restart = screen.getByRole("button", { name: "Перезапустить" }) as HTMLButtonElement;
    expect(screen.getByRole("status").textContent).toBe(`${text}Перезапустить`);
    expect(restart.disabled).toBe(disabled);
    expect(restart.getAttribute("title")).toBe(tooltip);
    fireEvent.click(restart);
    expect(props.onRestart).toHaveBeenCalledTimes(disabled ? 0 : 1);
    expect(screen.queryByRole("button", { name: "Закрыть" })).toBeNull();
  });
});

describe("the footer's check through the frame's hook", () => {
  it("a manual check shows У вас последняя версия for 6 seconds", async () => {
    const { Footer } = await import("../frame/Footer");
    const { useUpdater } = await import("./useUpdater");
    install({ checks: [null] });
    function Harness() {
      const u = useUpdater();
      return <Footer stage={u.stage} onCheck={u.check} onSettings={() => {}} onAbout={() => {}} />;
    }
    render(<Harness />);
    await act(async () => {});
    expect(screen.queryByText("У вас последняя версия")).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Проверить обновления" }));
    });
    expect(screen.getByText("У вас последняя версия")).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(UPTODATE_MS);
    });
    expect(screen.queryByText("У вас последняя версия")).toBeNull();
  });
});
