import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import { makeFlight, makePrefs, makeSurvey } from "../platform/fixtures";
import { appStore } from "../state/store";
import { APP_VERSION } from "../version";
import { App } from "./App";

function install(accepted: boolean) {
  const fake = createFakePlatform({
    handlers: {
      eula_state: () => ({ accepted, text: "Соглашение" }),
      prefs_get: () => makePrefs(),
      survey_analyze: () => new Promise(() => {}),
    },
  });
  setPlatform(fake);
  return fake;
}

describe("App", () => {
  it("with the agreement accepted earlier draws the frame and loads the preferences", async () => {
    const fake = install(true);
    render(<App />);
    await screen.findByText("Olvix");
    expect(screen.queryByText("Соглашение")).toBeNull();
    await vi.waitFor(() => expect(appStore.get().prefs).not.toBeNull());
    expect(fake.callsOf("prefs_get")).toHaveLength(1);
    // The silent update check ran once at start, also before the agreement passed.
    expect(fake.updateChecks).toBe(1);
    expect(screen.getByText(`Corvanti Olvix v${APP_VERSION}`)).toBeTruthy();
    expect(screen.getByAltText("Corvanti").getAttribute("src")).toBe("/logo.svg");
  });

  it("shows the breadcrumb and the error banner, each doing its job", async () => {
    install(true);
    render(<App />);
    await screen.findByText("Olvix");
    act(() => {
      appStore.set({
        survey: makeSurvey({ title: "Весна <b>2024</b>", flights: [makeFlight("a.csv")] }),
        objectId: "o1",
        view: "data",
        error: "Строка 1\nСтрока <i>2</i>",
      });
    });
    expect(screen.getByText("Обследование 07.03.2024 · Весна <b>2024</b>")).toBeTruthy();
    const alert = screen.getByRole("alert");
    expect(alert.textContent).toContain("Строка 1\nСтрока <i>2</i>");
    expect(alert.querySelector("i")).toBeNull();
    fireEvent.click(alert.querySelector("button")!);
    expect(appStore.get().error).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "← Объекты" }));
    expect(appStore.get()).toMatchObject({ survey: null, view: "objects" });
    expect(screen.queryByText(/Обследование/)).toBeNull();
  });

  it("starts every screen change at the top of the scrolling area", async () => {
    install(true);
    render(<App />);
    await screen.findByText("Olvix");
    const main = document.querySelector("main")!;
    act(() => {
      appStore.set({ survey: makeSurvey({ flights: [makeFlight("a.csv")] }), objectId: "o1", view: "data" });
    });
    for (const view of ["analysis", "report", "objects"] as const) {
      main.scrollTop = 900;
      expect(main.scrollTop).toBe(900);
      act(() => appStore.set({ view }));
      expect(main.scrollTop, view).toBe(0);
    }
    // Anything else that changes leaves the place where the user is.
    main.scrollTop = 400;
    act(() => appStore.set({ error: "Сбой" }));
    expect(main.scrollTop).toBe(400);
  });

  it("opens About from the footer", async () => {
    install(true);
    render(<App />);
    await screen.findByText("Olvix");
    fireEvent.click(screen.getByRole("button", { name: "О программе" }));
    expect(screen.getByRole("dialog", { name: "Corvanti Olvix" })).toBeTruthy();
  });

  it("draws only the agreement before it is accepted", async () => {
    install(false);
    render(<App />);
    await screen.findByText("Лицензионное соглашение");
    expect(screen.queryByText("Olvix")).toBeNull();
  });
});
