import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { setPlatform } from "../../platform";
import { createFakePlatform } from "../../platform/fake";
import { makeSurvey } from "../../platform/fixtures";
import { ThresholdsDialog } from "../../settings";
import { NewSurveyDialog, ObjectDialog } from "./dialogs";
import { RouteCrsDialog } from "./RouteCrsDialog";

const SITE = { id: "o1", name: "Объект", location: "", owner: "", notes: "", created: "2026-01-01T00:00:00Z" };
const enter = (el: Element) => fireEvent.keyDown(el, { key: "Enter" });
const focused = () => document.activeElement as HTMLElement;

describe("Enter in the dialogs of one-line fields", () => {
  it("creates the survey from the title field, and not while the date is empty", async () => {
    const fake = createFakePlatform({ handlers: { survey_create: () => makeSurvey() } });
    setPlatform(fake);
    const onCreated = vi.fn();
    render(<NewSurveyDialog site={SITE as never} onClose={() => {}} onCreated={onCreated} />);
    const date = screen.getByLabelText("Дата обследования") as HTMLInputElement;
    expect(focused()).toBe(date);
    fireEvent.change(date, { target: { value: "" } });
    enter(date);
    expect(fake.callsOf("survey_create")).toHaveLength(0);
    fireEvent.change(date, { target: { value: "2027-01-03" } });
    const title = screen.getByLabelText("Название", { exact: false });
    fireEvent.change(title, { target: { value: "плановое" } });
    enter(title);
    await vi.waitFor(() => expect(onCreated).toHaveBeenCalledTimes(1));
    expect(fake.callsOf("survey_create")[0]).toMatchObject({ args: { objectId: "o1", date: "2027-01-03", title: "плановое" } });
  });

  it("saves the site from a one-line field, never from the notes", async () => {
    const fake = createFakePlatform({ handlers: { object_save: () => null } });
    setPlatform(fake);
    const onSaved = vi.fn();
    render(<ObjectDialog site={SITE as never} onClose={() => {}} onSaved={onSaved} />);
    expect(focused()).toBe(screen.getByLabelText("Название", { exact: false }));
    enter(screen.getByLabelText("Заметки"));
    expect(fake.callsOf("object_save")).toHaveLength(0);
    enter(screen.getByLabelText("Местоположение", { exact: false }));
    await vi.waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
  });

  it("loads the route with the chosen system, and not with an empty PROJ string", () => {
    const onApply = vi.fn();
    render(<RouteCrsDialog path="/t/трасса.dxf" message="Нет системы" onClose={() => {}} onApply={onApply} />);
    fireEvent.click(screen.getByLabelText("Местная система (МСК) — строка PROJ"));
    const proj = screen.getByLabelText("Строка PROJ");
    enter(proj);
    expect(onApply).not.toHaveBeenCalled();
    fireEvent.change(proj, { target: { value: "+proj=tmerc" } });
    enter(proj);
    expect(onApply).toHaveBeenCalledTimes(1);
    expect(onApply.mock.calls[0]![0]).toMatchObject({ crs: { kind: "proj", definition: "+proj=tmerc" } });
  });

  it("applies the thresholds from a number field", () => {
    const onApply = vi.fn();
    const settings = makeSurvey().settings;
    render(<ThresholdsDialog initial={settings} onClose={() => {}} onApply={onApply} />);
    const first = focused();
    expect(first.tagName).toBe("INPUT");
    enter(first);
    expect(onApply).toHaveBeenCalledWith(settings, false);
  });
});
