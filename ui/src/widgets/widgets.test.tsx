import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { setPlatform } from "../platform";
import { createFakePlatform } from "../platform/fake";
import { Button, Card, Field, Modal, Stat, TextInput } from ".";
import { confirmAction } from "./confirmAction";

describe("confirmAction", () => {
  it.each([
    ["the OK label", ["Удалить"], undefined, true],
    ["Отмена", ["Отмена"], undefined, false],
    ["another OK label", ["Убрать"], "Убрать", true],
    ["the default label when Убрать was asked", ["Удалить"], "Убрать", false],
  ])("answers %s", async (_name, messages, okLabel, answer) => {
    const fake = createFakePlatform({ messages });
    setPlatform(fake);
    expect(await confirmAction("Удалить объект «A»?", okLabel)).toBe(answer);
    expect(fake.dialogCalls[0]).toEqual({
      kind: "message",
      text: "Удалить объект «A»?",
      options: { title: "Corvanti Olvix", kind: "warning", okLabel: okLabel ?? "Удалить", cancelLabel: "Отмена" },
    });
  });

  it.each([true, false])("asks the web view's own box when the native dialog fails: %s", async (answer) => {
    setPlatform(createFakePlatform({ messages: [{ fail: "no dialog" }] }));
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(answer);
    expect(await confirmAction("Удалить?")).toBe(answer);
    expect(confirm).toHaveBeenCalledWith("Удалить?");
  });
});

describe("Modal", () => {
  it.each([
    ["Escape", () => fireEvent.keyDown(document.body, { key: "Escape" }), 1],
    ["another key", () => fireEvent.keyDown(document.body, { key: "Enter" }), 0],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Закрыть" })), 1],
    ["a press on the backdrop", () => fireEvent.mouseDown(screen.getByRole("dialog").parentElement!), 1],
    ["a press inside the panel", () => fireEvent.mouseDown(screen.getByText("тело")), 0],
  ])("%s closes it: %i", (_name, act, closes) => {
    const onClose = vi.fn();
    render(
      <Modal title="Заголовок" onClose={onClose} footer={<Button>OK</Button>}>
        <p>тело</p>
      </Modal>,
    );
    act();
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  it("is 32rem wide, 56rem when wide", () => {
    const { rerender } = render(<Modal title="t" onClose={() => {}} />);
    expect(screen.getByRole("dialog").className).toContain("max-w-lg");
    rerender(<Modal title="t" onClose={() => {}} wide />);
    expect(screen.getByRole("dialog").className).toContain("max-w-4xl");
  });
});

describe("small widgets", () => {
  it("pass further attributes to their element", () => {
    render(
      <>
        <Card data-testid="card" className="p-4" />
        <Button kind="danger" disabled title="нельзя">
          Удалить
        </Button>
        <Field label="Название" hint="Как в договоре">
          <TextInput placeholder="ГРС" />
        </Field>
        <Stat label="Пик" value="1 235 ppm·m" tone="#D64545" />
      </>,
    );
    expect(screen.getByTestId("card").className).toContain("p-4");
    const button = screen.getByRole("button", { name: "Удалить" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.type).toBe("button");
    expect(button.title).toBe("нельзя");
    // The caption is a label around its control: clicking it reaches the input.
    expect(screen.getByLabelText(/Название/)).toBe(screen.getByPlaceholderText("ГРС"));
    expect(screen.getByText("Как в договоре")).toBeTruthy();
    expect(screen.getByText("1 235 ppm·m").style.color).toBe("rgb(214, 69, 69)");
  });
});
