import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MapApi } from "../../map/mapApi";
import { setPlatform } from "../../platform";
import { createFakePlatform, type FakePlatform, type Handler } from "../../platform/fake";
import { makeAnalysis, makeFlight, makePrefs, makeSurvey } from "../../platform/fixtures";
import type { Survey } from "../../records";
import { appStore } from "../../state/store";
import type { ActDocument } from "./document";
import { PREVIEW_DELAY_MS, ReportScreen, toMaxCards } from "./ReportScreen";

const doc = (text: string): ActDocument => ({ title: "Акт", blocks: [{ kind: "heading", text }] });

let fake: FakePlatform;

function setup(
  handlers: Record<string, Handler> = {},
  over: { snapshot?: string | null; map?: MapApi | null; saves?: Array<string | null> } = {},
) {
  const survey = makeSurvey({ flights: [makeFlight("f0.blv")] });
  fake = createFakePlatform({
    handlers: {
      report_preview: () => doc("предпросмотр"),
      survey_update: (args) => ({ ...survey, details: (args.edit as Survey).details }),
      report_export: () => null,
      ...handlers,
    },
    saves: over.saves ?? [],
  });
  setPlatform(fake);
  appStore.set({
    survey,
    objectId: survey.object_id,
    prefs: makePrefs({ requisites: { ...makePrefs().requisites, organization: "ООО «Тест»", address: "ул. Ленина, 1" } }),
    analysis: makeAnalysis(survey),
    mapSnapshot: over.snapshot ?? null,
    view: "report",
  });
  const mapApi = { current: over.map ?? null };
  const view = render(<ReportScreen mapApi={mapApi} />);
  return { survey, view, mapApi };
}

// Lets the promise callbacks of answered calls run.
const settle = () => act(async () => {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
});
const wait = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("ReportScreen preview", () => {
  it("asks one preview 350 ms after the last of three keystrokes", async () => {
    setup();
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview")).toHaveLength(1);
    for (const text of ["1", "12", "12/"]) {
      type("Номер", text);
      await wait(200);
    }
    expect(fake.callsOf("report_preview")).toHaveLength(1);
    await wait(PREVIEW_DELAY_MS - 200);
    await settle();
    const calls = fake.callsOf("report_preview");
    expect(calls).toHaveLength(2);
    const args = calls[1]!.args;
    expect(args.objectId).toBe("o20240307101500000001");
    expect(args.surveyId).toBe("s20240307101600000002");
    expect(args.withMap).toBe(false);
    expect(args.options).toEqual({
      number: "12/",
      place: "",
      date: null,
      requisites: expect.objectContaining({ organization: "ООО «Тест»", address: "ул. Ленина, 1" }),
      cards: true,
      max_cards: 10,
    });
    expect(screen.getByText("предпросмотр")).toBeTruthy();
  });

  it("asks none when the view is left before the pause ends", async () => {
    const { view } = setup();
    await wait(PREVIEW_DELAY_MS - 10);
    view.unmount();
    await wait(PREVIEW_DELAY_MS * 2);
    expect(fake.callsOf("report_preview")).toHaveLength(0);
  });

  it("says withMap when a snapshot is held, and hides the amber note", async () => {
    setup({}, { snapshot: "data:image/jpeg;base64,AAAA" });
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview")[0]!.args.withMap).toBe(true);
    expect(screen.queryByText(/Схемы в акте не будет/)).toBeNull();
  });

  it("shows the amber note and its link goes to the map", async () => {
    setup();
    expect(screen.getByText(/Схемы в акте не будет/)).toBeTruthy();
    fireEvent.click(screen.getByText("К карте"));
    expect(appStore.get().view).toBe("analysis");
  });

  it.each([
    ["answer", false],
    ["failure", true],
  ])("drops a stale %s that comes after a newer preview", async (_name, staleFails) => {
    const pending: Array<{ resolve: (d: ActDocument) => void; reject: (e: string) => void }> = [];
    setup({
      report_preview: () =>
        new Promise<ActDocument>((resolve, reject) => {
          pending.push({ resolve, reject });
        }),
    });
    await wait(PREVIEW_DELAY_MS);
    type("Номер", "5");
    await wait(PREVIEW_DELAY_MS);
    expect(pending).toHaveLength(2);
    pending[1]!.resolve(doc("новый"));
    await settle();
    expect(screen.getByText("новый")).toBeTruthy();
    if (staleFails) pending[0]!.reject("Ошибка доступа к хранилищу: старая");
    else pending[0]!.resolve(doc("старый"));
    await settle();
    expect(screen.getByText("новый")).toBeTruthy();
    expect(screen.queryByText("старый")).toBeNull();
    expect(appStore.get().error).toBeNull();
  });

  it("drops an earlier answer that comes after the newest request failed", async () => {
    const pending: Array<{ resolve: (d: ActDocument) => void; reject: (e: string) => void }> = [];
    setup({
      report_preview: () =>
        new Promise<ActDocument>((resolve, reject) => {
          pending.push({ resolve, reject });
        }),
    });
    await wait(PREVIEW_DELAY_MS);
    type("Номер", "5");
    await wait(PREVIEW_DELAY_MS);
    pending[1]!.reject("Ошибка доступа к хранилищу: занято");
    await settle();
    pending[0]!.resolve(doc("старый"));
    await settle();
    expect(screen.queryByText("старый")).toBeNull();
    expect(screen.getByText("Составление акта…")).toBeTruthy();
    expect(appStore.get().error).toBe("Ошибка доступа к хранилищу: занято");
  });

  it("keeps the last preview and shows the banner when the newest preview fails", async () => {
    let fail = false;
    setup({
      report_preview: () => {
        if (fail) throw "Обследование не найдено — возможно, его удалили.";
        return doc("первый");
      },
    });
    await wait(PREVIEW_DELAY_MS);
    await settle();
    fail = true;
    type("Место составления", "г. Тверь");
    await wait(PREVIEW_DELAY_MS);
    await settle();
    expect(screen.getByText("первый")).toBeTruthy();
    expect(appStore.get().error).toBe("Обследование не найдено — возможно, его удалили.");
  });

  it.each([
    ["", 1],
    ["0", 1],
    ["2.6", 3],
    ["2,4", 2],
    ["7", 7],
  ])("cards limit %j sends max_cards %d", async (text, expected) => {
    setup();
    type("не больше карточек", text);
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview").at(-1)!.args.options).toMatchObject({ max_cards: expected });
  });

  it("sends date null for an emptied act date, and the typed date otherwise", async () => {
    setup();
    type("Дата акта", "2024-03-09");
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview").at(-1)!.args.options).toMatchObject({ date: "2024-03-09" });
    type("Дата акта", "");
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview").at(-1)!.args.options).toMatchObject({ date: null });
  });

  it("edits only this act's requisites", async () => {
    setup();
    type("Организация", "ООО «Другая»");
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview").at(-1)!.args.options).toMatchObject({
      requisites: { organization: "ООО «Другая»", address: "ул. Ленина, 1" },
    });
    expect(appStore.get().prefs!.requisites.organization).toBe("ООО «Тест»");
  });
});

describe("ReportScreen lifecycle", () => {
  it("starts again from the defaults when the view is shown again", async () => {
    const { view, mapApi } = setup();
    type("Номер", "77");
    type("Место составления", "г. Тверь");
    type("Исполнитель — ФИО", "Сидоров С. С.");
    fireEvent.click(screen.getByRole("checkbox"));
    view.unmount();
    // Requisites saved in the settings meanwhile reach the act only now.
    appStore.set({ prefs: makePrefs({ requisites: { ...makePrefs().requisites, executor_name: "Новиков Н. Н." } }) });
    render(<ReportScreen mapApi={mapApi} />);
    expect(screen.getByLabelText<HTMLInputElement>("Номер").value).toBe("");
    expect(screen.getByLabelText<HTMLInputElement>("Место составления").value).toBe("");
    expect(screen.getByLabelText<HTMLInputElement>("Исполнитель — ФИО").value).toBe("Новиков Н. Н.");
    expect(screen.getByRole<HTMLInputElement>("checkbox").checked).toBe(true);
    expect(screen.getByLabelText<HTMLInputElement>("не больше карточек").value).toBe("10");
  });

  it("asks a new preview for a survey answered while shown, and keeps the edited details", async () => {
    const { survey } = setup();
    await wait(PREVIEW_DELAY_MS);
    type("Условия", "ветер 5 м/с");
    act(() => appStore.set({ survey: { ...survey, title: "Повторное" } }));
    await wait(PREVIEW_DELAY_MS);
    expect(fake.callsOf("report_preview")).toHaveLength(2);
    expect(screen.getByLabelText<HTMLInputElement>("Условия").value).toBe("ветер 5 м/с");
  });

  it("shows nothing until the preferences are loaded, then the act", async () => {
    const survey = makeSurvey();
    appStore.set({ survey, objectId: survey.object_id, prefs: null });
    const view = render(<ReportScreen mapApi={{ current: null }} />);
    expect(view.container.textContent).toBe("");
    act(() => appStore.set({ prefs: makePrefs() }));
    expect(screen.getByText("Составление акта…")).toBeTruthy();
  });
});

describe("toMaxCards", () => {
  it.each([
    [null, 1],
    [0, 1],
    [2.6, 3],
    [-4, 1],
    [10, 10],
  ])("%s gives %d", (value, expected) => expect(toMaxCards(value)).toBe(expected));
});

describe("ReportScreen details", () => {
  it("saves the details on every blur with the survey's date, title and settings unchanged", async () => {
    const { survey } = setup();
    type("Заказчик работ", "АО «Газ»");
    fireEvent.blur(screen.getByLabelText("Заказчик работ"));
    await settle();
    fireEvent.blur(screen.getByLabelText("Носитель"));
    await settle();
    const calls = fake.callsOf("survey_update");
    expect(calls).toHaveLength(2);
    expect(calls[0]!.args).toEqual({
      objectId: survey.object_id,
      surveyId: survey.id,
      edit: { date: survey.date, title: survey.title, settings: survey.settings, details: { ...survey.details, customer: "АО «Газ»" } },
    });
    expect(appStore.get().survey!.details.customer).toBe("АО «Газ»");
  });

  it("keeps the typed text and shows the banner when the save fails", async () => {
    setup({
      survey_update: () => {
        throw "Ошибка доступа к хранилищу: занято";
      },
    });
    fireEvent.change(screen.getByLabelText(/^Заключение/), { target: { value: "утечек нет" } });
    fireEvent.blur(screen.getByLabelText(/^Заключение/));
    await settle();
    expect(appStore.get().error).toBe("Ошибка доступа к хранилищу: занято");
    expect(screen.getByLabelText<HTMLTextAreaElement>(/^Заключение/).value).toBe("утечек нет");
  });
});

describe("ReportScreen export", () => {
  it.each([
    ["", "Акт 2024-03-07"],
    ["12/3", "Акт 12_3 2024-03-07"],
    ["a:*?b", "Акт a_b 2024-03-07"],
    ["  7  ", "Акт 7 2024-03-07"],
  ])("proposes a name for the number %j", async (number, name) => {
    setup();
    fake.dialogCalls.length = 0;
    type("Номер", number);
    fireEvent.click(screen.getByText("Сохранить PDF"));
    await settle();
    const save = fake.dialogCalls.find((c) => c.kind === "save")!;
    expect(save.options).toEqual({
      title: "Сохранить акт в PDF",
      defaultPath: `${name}.pdf`,
      filters: [{ name: "PDF", extensions: ["pdf", "PDF"] }],
    });
  });

  it("offers Word for the DOCX button", async () => {
    setup();
    fireEvent.click(screen.getByText("Сохранить DOCX (Word)"));
    await settle();
    expect(fake.dialogCalls.find((c) => c.kind === "save")!.options).toEqual({
      title: "Сохранить акт в Word",
      defaultPath: "Акт 2024-03-07.docx",
      filters: [{ name: "Word", extensions: ["docx", "DOCX"] }],
    });
  });

  it("sends nothing and marks nothing busy when the dialog is cancelled", async () => {
    setup();
    const busy: boolean[] = [];
    appStore.subscribe(() => busy.push(appStore.get().isBusy));
    fireEvent.click(screen.getByText("Сохранить PDF"));
    await settle();
    expect(fake.callsOf("survey_update")).toHaveLength(1);
    expect(fake.callsOf("report_export")).toHaveLength(0);
    expect(busy).not.toContain(true);
  });

  it("saves the details first, marks busy only around the export and shows the path", async () => {
    let release: () => void = () => {};
    const { survey } = setup({
      report_export: () => new Promise<null>((resolve) => (release = () => resolve(null))),
    });
    fake.dialogCalls.length = 0;
    const order: string[] = [];
    const savesBefore = fake.callsOf("survey_update").length;
    setPlatform(
      Object.assign(fake, {
        dialogs: {
          ...fake.dialogs,
          save: (options: unknown) => {
            order.push(`save dialog, busy ${appStore.get().isBusy}, details saved ${fake.callsOf("survey_update").length > savesBefore}`);
            fake.dialogCalls.push({ kind: "save", options });
            return Promise.resolve("/home/user/Акт.pdf");
          },
        },
      }),
    );
    fireEvent.click(screen.getByText("Сохранить PDF"));
    await settle();
    expect(order).toEqual(["save dialog, busy false, details saved true"]);
    expect(appStore.get().isBusy).toBe(true);
    expect(screen.getByText("Сохранение…")).toBeTruthy();
    expect((screen.getByText("Сохранить DOCX (Word)").closest("button") as HTMLButtonElement).disabled).toBe(true);
    expect(fake.callsOf("report_export")[0]!.args).toEqual({
      objectId: survey.object_id,
      surveyId: survey.id,
      options: expect.objectContaining({ number: "", max_cards: 10 }),
      mapJpegB64: null,
      format: "pdf",
      path: "/home/user/Акт.pdf",
    });
    release();
    await settle();
    expect(appStore.get().isBusy).toBe(false);
    expect(screen.getByText("Сохранено: /home/user/Акт.pdf")).toBeTruthy();
  });

  it("still exports when the details save fails", async () => {
    setup({
      survey_update: () => {
        throw "Ошибка доступа к хранилищу: занято";
      },
    }, { saves: ["/tmp/a.docx"] });
    fireEvent.click(screen.getByText("Сохранить DOCX (Word)"));
    await settle();
    expect(appStore.get().error).toBe("Ошибка доступа к хранилищу: занято");
    expect(fake.callsOf("report_export")).toHaveLength(1);
    expect(fake.callsOf("report_export")[0]!.args).toMatchObject({ format: "docx", path: "/tmp/a.docx" });
  });

  it.each([
    ["the held snapshot", "data:image/jpeg;base64,SELD", "data:image/jpeg;base64,LIVE", "data:image/jpeg;base64,SELD"],
    ["the live map's snapshot", null, "data:image/jpeg;base64,LIVE", "data:image/jpeg;base64,LIVE"],
    ["null without snapshot and map", null, undefined, null],
  ])("sends %s as mapJpegB64", async (_name, held, live, expected) => {
    const map: MapApi | null = live === undefined ? null : { snapshot: () => live, flyTo: () => {} };
    setup({}, { snapshot: held, map, saves: ["/tmp/a.pdf"] });
    fireEvent.click(screen.getByText("Сохранить PDF"));
    await settle();
    expect(fake.callsOf("report_export")[0]!.args.mapJpegB64).toBe(expected);
  });

  it("shows a failed export in the banner and keeps the previous path", async () => {
    let fail = false;
    setup({
      report_export: () => {
        if (fail) throw "Не удалось сохранить акт: нет места";
        return null;
      },
    }, { saves: ["/tmp/first.pdf", "/tmp/second.pdf"] });
    fireEvent.click(screen.getByText("Сохранить PDF"));
    await settle();
    fail = true;
    fireEvent.click(screen.getByText("Сохранить PDF"));
    await settle();
    expect(appStore.get().error).toBe("Не удалось сохранить акт: нет места");
    expect(screen.getByText("Сохранено: /tmp/first.pdf")).toBeTruthy();
    expect(appStore.get().isBusy).toBe(false);
    expect(screen.getByText("Сохранить PDF")).toBeTruthy();
  });

  it("disables both buttons while the store holds no analysis", () => {
    setup();
    act(() => appStore.set({ analysis: null }));
    expect((screen.getByText("Сохранить PDF").closest("button") as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText("Сохранить DOCX (Word)").closest("button") as HTMLButtonElement).disabled).toBe(true);
  });
});
