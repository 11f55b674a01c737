import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/react";
import { makeAnalysis, makeFlight, makePrefs, makeSurvey } from "../../platform/fixtures";
import { appStore } from "../../state/store";
import { DataScreen } from "./DataScreen";

describe("DataScreen", () => {
  it("lists the open survey's flights with the analysis' figures", () => {
    const survey = makeSurvey({ flights: [makeFlight("a.blv")] });
    appStore.set({ survey, analysis: makeAnalysis(survey), prefs: makePrefs() });
    render(<DataScreen />);
    expect(screen.getByText("a.blv")).toBeTruthy();
    expect(screen.getByText("10 (100 %)")).toBeTruthy();
  });
});
