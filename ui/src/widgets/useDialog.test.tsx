import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { OfflineMapsDialog } from "../maps";
import { makeMapsState } from "../maps/testing";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import { Button } from "./Button";
import { Modal } from "./Modal";
import { TextInput } from "./TextInput";

function Fields({ onSubmit, onClose = () => {} }: { onSubmit?: (() => void) | undefined; onClose?: () => void }) {
  return (
    <Modal
      title="Поля"
      onClose={onClose}
      onSubmit={onSubmit}
      footer={
        <>
          <Button onClick={onClose}>Отмена</Button>
          <Button kind="primary">Сохранить</Button>
        </>
      }
    >
      <TextInput aria-label="Первое" />
      <textarea aria-label="Заметки" />
      <input type="checkbox" aria-label="Флажок" />
    </Modal>
  );
}

/** A page with a button that opens the dialog; the dialog's own close closes it. */
function Opener({ dialog }: { dialog: (close: () => void) => React.ReactNode }) {
  const [shown, setShown] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setShown(true)}>
        Открыть
      </button>
      <button type="button">За диалогом</button>
      {shown && dialog(() => setShown(false))}
    </>
  );
}

const active = () => document.activeElement as HTMLElement | null;
const tab = (shiftKey = false) => fireEvent.keyDown(active() ?? document.body, { key: "Tab", shiftKey });

describe("the keyboard of a dialog", () => {
  it("moves the focus to the first field, keeps Tab inside and gives the focus back on closing", () => {
    render(<Opener dialog={(close) => <Fields onClose={close} />} />);
    const opener = screen.getByRole("button", { name: "Открыть" });
    opener.focus();
    fireEvent.click(opener);
    expect(active()).toBe(screen.getByLabelText("Первое"));
    // The close cross, the three controls, the two buttons: six stops, then round again.
    const seen: string[] = [];
    for (let k = 0; k < 7; k++) {
      tab();
      seen.push(active()!.getAttribute("aria-label") ?? active()!.textContent ?? "");
      expect(screen.getByRole("dialog").contains(active())).toBe(true);
    }
    expect(seen).toEqual(["Заметки", "Флажок", "Отмена", "Сохранить", "Закрыть", "Первое", "Заметки"]);
    tab(true);
    tab(true);
    expect(active()).toBe(screen.getByRole("button", { name: "Закрыть" }));
    // Shift+Tab as this web view sends it: the Tab key's code, no key name.
    fireEvent.keyDown(active()!, { key: "Unidentified", code: "Tab", shiftKey: true });
    expect(active()).toBe(screen.getByRole("button", { name: "Сохранить" }));
    fireEvent.keyDown(active()!, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(active()).toBe(opener);
  });

  it("lets a date field walk its parts with Tab and brings a focus that slips out back in", () => {
    render(
      <Opener
        dialog={(close) => (
          <Modal title="Дата" onClose={close}>
            <TextInput type="date" aria-label="Дата" />
            <TextInput aria-label="Название" />
          </Modal>
        )}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Открыть" }));
    const date = screen.getByLabelText("Дата");
    expect(active()).toBe(date);
    // The web view moves between day, month and year itself: the key is left to it.
    expect(fireEvent.keyDown(date, { key: "Tab", shiftKey: true })).toBe(true);
    // Had it left the field backwards to the page, the focus comes back to the dialog's last control.
    screen.getByRole("button", { name: "За диалогом" }).focus();
    expect(active()).toBe(screen.getByLabelText("Название"));
    fireEvent.keyDown(active()!, { key: "Tab" });
    screen.getByRole("button", { name: "За диалогом" }).focus();
    expect(active()).toBe(screen.getByRole("button", { name: "Закрыть" }));
  });

  it("without a field focuses the primary button, else the first control but the cross", () => {
    const { unmount } = render(
      <Modal title="Без полей" onClose={() => {}} footer={<Button kind="primary">Применить</Button>}>
        текст
      </Modal>,
    );
    expect(active()).toBe(screen.getByRole("button", { name: "Применить" }));
    unmount();
    render(
      <Modal title="Без полей" onClose={() => {}}>
        <button type="button">Дальше</button>
      </Modal>,
    );
    expect(active()).toBe(screen.getByRole("button", { name: "Дальше" }));
  });

  it.each<[string, () => HTMLElement, boolean]>([
    ["a one-line field", () => screen.getByLabelText("Первое"), true],
    ["a text area", () => screen.getByLabelText("Заметки"), false],
    ["a check box", () => screen.getByLabelText("Флажок"), false],
    ["a button", () => screen.getByRole("button", { name: "Отмена" }), false],
  ])("Enter in %s runs the primary action: %s", (_what, target, runs) => {
    const onSubmit = vi.fn();
    render(<Fields onSubmit={onSubmit} />);
    fireEvent.keyDown(target(), { key: "Enter" });
    expect(onSubmit).toHaveBeenCalledTimes(runs ? 1 : 0);
  });

  it("Enter does nothing while the primary action is not enabled", () => {
    render(<Fields onSubmit={undefined} />);
    expect(fireEvent.keyDown(screen.getByLabelText("Первое"), { key: "Enter" })).toBe(true);
  });

  it("answers only in the topmost dialog: Escape closes it alone, Enter there is its own", () => {
    const outerClose = vi.fn();
    const outerSubmit = vi.fn();
    function Stack() {
      const [inner, setInner] = useState(true);
      return (
        <>
          <Fields onClose={outerClose} onSubmit={outerSubmit} />
          {inner && (
            <Modal title="Сверху" onClose={() => setInner(false)}>
              <TextInput aria-label="Верхнее" />
            </Modal>
          )}
        </>
      );
    }
    render(<Stack />);
    expect(active()).toBe(screen.getByLabelText("Верхнее"));
    fireEvent.keyDown(active()!, { key: "Enter" });
    expect(outerSubmit).not.toHaveBeenCalled();
    tab();
    expect(active()?.closest("[role=dialog]")?.textContent).toContain("Сверху");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByText("Сверху")).toBeNull();
    expect(outerClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(outerClose).toHaveBeenCalledTimes(1);
  });

  it("the offline maps dialog over another keeps the focus and closes by its own rule only", () => {
    setPlatform(createFakePlatform({ handlers: { maps_state: () => makeMapsState() } }));
    const outerClose = vi.fn();
    const mapsClose = vi.fn();
    render(
      <>
        <Fields onClose={outerClose} />
        <OfflineMapsDialog onClose={mapsClose} />
      </>,
    );
    expect(active()).toBe(screen.getByPlaceholderText("Найти субъект"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(mapsClose).not.toHaveBeenCalled();
    expect(outerClose).not.toHaveBeenCalled();
    for (let k = 0; k < 5; k++) {
      tab(true);
      expect(screen.getByRole("dialog", { name: "Офлайн-карты" }).contains(active())).toBe(true);
    }
  });
});
