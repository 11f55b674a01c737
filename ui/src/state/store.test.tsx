import { describe, expect, it } from "vitest";
import { act, render } from "@testing-library/react";
import { select, setError } from "./actions";
import { useApp } from "./store";

// Counts renders by component, so a test can see who was drawn again.
const renders: Record<string, number> = {};
function counted(name: string) {
  renders[name] = (renders[name] ?? 0) + 1;
}

function SelectionView() {
  const selected = useApp((s) => s.selected);
  counted("selected");
  return <span>{selected ? `${selected.flight}:${selected.index}` : "—"}</span>;
}

function ErrorView() {
  const error = useApp((s) => s.error);
  counted("error");
  return <span>{error}</span>;
}

function ViewName() {
  const view = useApp((s) => s.view);
  counted("view");
  return <span>{view}</span>;
}

describe("useApp", () => {
  it("select re-renders only the components subscribed to selected", () => {
    for (const key of Object.keys(renders)) delete renders[key];
    const { container } = render(
      <>
        <SelectionView />
        <ErrorView />
        <ViewName />
      </>,
    );
    expect(renders).toEqual({ selected: 1, error: 1, view: 1 });
    act(() => select({ flight: 0, index: 5 }));
    act(() => select({ flight: 0, index: 6 }));
    expect(renders).toEqual({ selected: 3, error: 1, view: 1 });
    expect(container.textContent).toContain("0:6");
    act(() => setError("x"));
    expect(renders).toEqual({ selected: 3, error: 2, view: 1 });
  });
});
