import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import { AboutDialog } from "./AboutDialog";

const NOTICES = {
  version: "0.1.1",
  third_party: "# Сторонние компоненты\n\n<script>alert(1)</script>\n**React** — MIT",
  eula: "СОГЛАШЕНИЕ\n<img src=x onerror=alert(1)>\n  пункт 1",
};

describe("AboutDialog", () => {
  it("shows the version, the agreement verbatim and the notices as plain text", async () => {
    setPlatform(createFakePlatform({ handlers: { legal_notices: () => NOTICES } }));
    render(<AboutDialog onClose={() => {}} />);
    expect(screen.getByRole("tab", { name: "О программе" }).getAttribute("aria-selected")).toBe("true");
    await screen.findByText("0.1.1");
    fireEvent.click(screen.getByRole("tab", { name: "Соглашение" }));
    const eula = screen.getByRole("tabpanel").querySelector("pre")!;
    expect(eula.textContent).toBe(NOTICES.eula);
    expect(eula.querySelector("img")).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "Сторонние компоненты" }));
    const notices = screen.getByRole("tabpanel").querySelector("pre")!;
    expect(notices.textContent).toBe("Сторонние компоненты\n\n<script>alert(1)</script> React — MIT");
    expect(notices.querySelector("script")).toBeNull();
  });

  it("keeps … and Загрузка… when legal_notices fails", async () => {
    const fake = createFakePlatform({ handlers: { legal_notices: () => Promise.reject("нет") } });
    setPlatform(fake);
    render(<AboutDialog onClose={() => {}} />);
    await vi.waitFor(() => expect(fake.callsOf("legal_notices")).toHaveLength(1));
    expect(screen.getByText("…")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Соглашение" }));
    expect(screen.getByText("Загрузка…")).toBeTruthy();
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(window, { key: "Escape" }), 1],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Закрыть" })), 1],
    ["a press on the backdrop", () => fireEvent.mouseDown(screen.getByTestId("about-backdrop")), 1],
    ["a press inside the panel", () => fireEvent.mouseDown(screen.getByRole("dialog")), 0],
  ])("%s closes it: %i", (_name, act, closes) => {
    const onClose = vi.fn();
    render(<AboutDialog onClose={onClose} />);
    act();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });
});
