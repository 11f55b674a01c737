import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { View } from "../records";
import { StepNav } from "./StepNav";

const VIEWS: View[] = ["objects", "data", "analysis", "report"];
const SURVEYS = [
  { name: "no survey", hasSurvey: false, hasFlights: false, enabled: ["objects"] },
  { name: "a survey without flights", hasSurvey: true, hasFlights: false, enabled: ["objects", "data"] },
  { name: "a survey with flights", hasSurvey: true, hasFlights: true, enabled: VIEWS },
];

const cases = SURVEYS.flatMap((s) => VIEWS.map((current) => ({ ...s, current })));

describe("StepNav", () => {
  it.each(cases)("$name, current $current", ({ hasSurvey, hasFlights, enabled, current }) => {
    const onGo = vi.fn();
    render(<StepNav current={current} hasSurvey={hasSurvey} hasFlights={hasFlights} onGo={onGo} />);
    const c = VIEWS.indexOf(current);
    VIEWS.forEach((view, k) => {
      const button = document.querySelector<HTMLButtonElement>(`[data-step="${view}"]`)!;
      const clickable = enabled.includes(view) && view !== current;
      expect(button.disabled, view).toBe(!clickable);
      expect(button.hasAttribute("data-done"), view).toBe(k < c);
      expect(button.textContent, view).toContain(k < c ? "✓" : String(k + 1));
      expect(button.getAttribute("aria-current"), view).toBe(view === current ? "step" : null);
      fireEvent.click(button);
    });
    expect(onGo.mock.calls.map(([v]) => v)).toEqual(VIEWS.filter((v) => enabled.includes(v) && v !== current));
  });

  it("labels the four steps in order", () => {
    render(<StepNav current="objects" hasSurvey={false} hasFlights={false} onGo={() => {}} />);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["1Объект", "2Данные", "3Анализ", "4Акт"]);
  });
});
