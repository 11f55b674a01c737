import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { NumberInput, parseNumberText } from "./NumberInput";

describe("parseNumberText", () => {
  it.each([
    ["2,5", false, 2.5],
    ["2.5", false, 2.5],
    ["2,5,1", false, undefined],
    ["", true, null],
    ["", false, 0],
    ["  ", true, null],
    ["abc", false, undefined],
    ["1e400", false, undefined],
    ["-1e400", false, undefined],
    ["Infinity", false, undefined],
    ["NaN", false, undefined],
    ["-3", false, -3],
    ["2,", false, 2],
    ["1e3", false, 1000],
  ])("%j (empty allowed: %s) gives %s", (text, allowEmpty, value) => {
    expect(parseNumberText(text, allowEmpty)).toBe(value);
  });
});

function Harness({ allowEmpty, onValue }: { allowEmpty: boolean; onValue: (v: number | null) => void }) {
  const [value, setValue] = useState<number | null>(1);
  return (
    <NumberInput
      aria-label="n"
      value={value}
      allowEmpty={allowEmpty}
      min={0}
      step={0.5}
      onChange={(next) => {
        onValue(next);
        setValue(next);
      }}
    />
  );
}

describe("NumberInput", () => {
  it("hands on only finite numbers and keeps what the user typed", () => {
    const onValue = vi.fn();
    render(<Harness allowEmpty onValue={onValue} />);
    const input = screen.getByLabelText<HTMLInputElement>("n");
    expect(input.getAttribute("min")).toBe("0");
    expect(input.getAttribute("step")).toBe("0.5");
    for (const text of ["2,", "2,5", "2,5,1", "abc", "1e400", ""]) fireEvent.change(input, { target: { value: text } });
    expect(onValue.mock.calls.map(([v]) => v)).toEqual([2, 2.5, null]);
    expect(input.value).toBe("");
  });

  it("shows the typed comma while it means the value", () => {
    render(<Harness allowEmpty={false} onValue={() => {}} />);
    const input = screen.getByLabelText<HTMLInputElement>("n");
    fireEvent.change(input, { target: { value: "2," } });
    expect(input.value).toBe("2,");
    fireEvent.change(input, { target: { value: "" } });
    expect(input.value).toBe("");
  });

  it("takes a negative number typed key by key", () => {
    const onValue = vi.fn();
    render(<Harness allowEmpty={false} onValue={onValue} />);
    const input = screen.getByLabelText<HTMLInputElement>("n");
    for (const text of ["", "-", "-2", "-2,", "-2,5"]) fireEvent.change(input, { target: { value: text } });
    expect(onValue.mock.calls.map(([v]) => v)).toEqual([0, -2, -2, -2.5]);
    expect(input.value).toBe("-2,5");
  });

  it("shows a value set from outside", () => {
    const { rerender } = render(<NumberInput aria-label="n" value={3} onChange={() => {}} />);
    const input = screen.getByLabelText<HTMLInputElement>("n");
    expect(input.value).toBe("3");
    rerender(<NumberInput aria-label="n" value={null} onChange={() => {}} />);
    expect(input.value).toBe("");
    rerender(<NumberInput aria-label="n" value={7.25} onChange={() => {}} />);
    expect(input.value).toBe("7.25");
  });
});
