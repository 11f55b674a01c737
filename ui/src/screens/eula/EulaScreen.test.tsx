import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakeOptions, type FakePlatform } from "../../platform/fake";
import { EulaScreen } from "./EulaScreen";

// jsdom lays nothing out: each test gives the text box the geometry it needs.
function stubGeometry(scrollHeight: number, clientHeight: number) {
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockReturnValue(scrollHeight);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(clientHeight);
}

function scrollTo(top: number) {
  const box = screen.getByTestId("eula-text");
  Object.defineProperty(box, "scrollTop", { value: top, configurable: true });
  fireEvent.scroll(box);
}

const TEXT = "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ\n\n1. <b>Предмет</b> &amp; условия\n   отступ сохранён";

function install(handlers: FakeOptions["handlers"]): FakePlatform {
  const fake = createFakePlatform({ handlers });
  setPlatform(fake);
  return fake;
}

const accept = () => screen.getByRole("button", { name: "Принимаю" }) as HTMLButtonElement;

afterEach(() => {
  vi.restoreAllMocks();
});

describe("EulaScreen", () => {
  it("passes at once when the agreement was accepted, without showing it", async () => {
    install({ eula_state: () => ({ accepted: true, text: TEXT }) });
    const onAccepted = vi.fn();
    render(<EulaScreen onAccepted={onAccepted} />);
    await vi.waitFor(() => expect(onAccepted).toHaveBeenCalledTimes(1));
    expect(screen.queryByTestId("eula-text")).toBeNull();
    expect(screen.getByText("Загрузка…")).toBeTruthy();
  });

  it("keeps showing Загрузка… when eula_state fails", async () => {
    const fake = install({ eula_state: () => Promise.reject("нет ответа") });
    render(<EulaScreen onAccepted={() => {}} />);
    await vi.waitFor(() => expect(fake.callsOf("eula_state")).toHaveLength(1));
    await act(async () => {});
    expect(screen.getByText("Загрузка…")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("shows markup in the text literally, line breaks kept", async () => {
    stubGeometry(100, 500);
    install({ eula_state: () => ({ accepted: false, text: TEXT }) });
    render(<EulaScreen onAccepted={() => {}} />);
    const box = await screen.findByTestId("eula-text");
    const pre = box.querySelector("pre")!;
    expect(pre.textContent).toBe(TEXT);
    expect(pre.querySelector("b")).toBeNull();
    expect(pre.className).toContain("whitespace-pre-wrap");
  });

  it("enables Принимаю at once when the text fits", async () => {
    stubGeometry(300, 300);
    install({ eula_state: () => ({ accepted: false, text: TEXT }) });
    render(<EulaScreen onAccepted={() => {}} />);
    await screen.findByTestId("eula-text");
    expect(accept().disabled).toBe(false);
    expect(screen.getByText("Продолжая, вы принимаете условия соглашения.")).toBeTruthy();
  });

  it("counts a long text as read 24 px before its end, not 25", async () => {
    // A text of several hundred kilobytes: the box scrolls, nothing else about it changes.
    const long = "Пункт соглашения.\n".repeat(30000);
    stubGeometry(100000, 600);
    install({ eula_state: () => ({ accepted: false, text: long }) });
    render(<EulaScreen onAccepted={() => {}} />);
    await screen.findByTestId("eula-text");
    expect(accept().disabled).toBe(true);
    expect(screen.getByText("Пролистайте текст до конца, чтобы продолжить.")).toBeTruthy();
    scrollTo(100000 - 600 - 25);
    expect(accept().disabled).toBe(true);
    scrollTo(100000 - 600 - 24);
    expect(accept().disabled).toBe(false);
    // Once read, it stays read.
    scrollTo(0);
    expect(accept().disabled).toBe(false);
  });

  it("re-enables Принимаю after a failed accept, and passes after a good one", async () => {
    stubGeometry(300, 300);
    let fail = true;
    const fake = install({
      eula_state: () => ({ accepted: false, text: TEXT }),
      eula_accept: () => (fail ? Promise.reject("Отказано в доступе") : null),
    });
    const onAccepted = vi.fn();
    render(<EulaScreen onAccepted={onAccepted} />);
    await screen.findByTestId("eula-text");
    fireEvent.click(accept());
    await vi.waitFor(() => expect(fake.callsOf("eula_accept")).toHaveLength(1));
    await vi.waitFor(() => expect(accept().disabled).toBe(false));
    expect(onAccepted).not.toHaveBeenCalled();
    expect(screen.getByTestId("eula-text")).toBeTruthy();
    fail = false;
    fireEvent.click(accept());
    await vi.waitFor(() => expect(onAccepted).toHaveBeenCalledTimes(1));
  });

  it("Не принимаю ends the application with exit code 0", async () => {
    stubGeometry(300, 300);
    const fake = install({ eula_state: () => ({ accepted: false, text: TEXT }) });
    render(<EulaScreen onAccepted={() => {}} />);
    await screen.findByTestId("eula-text");
    fireEvent.click(screen.getByRole("button", { name: "Не принимаю" }));
    expect(fake.exits).toEqual([0]);
  });
});
