// Settings: requisites saved are used by the next act preview; a display offset of 5.5 hours
// changes the flights table's time column at once; the store's location is shown; a mapped
// device is listed and deleted.
import { join } from "node:path";
import { lit } from "../lib/harness.mjs";
import { openFromList, startSeeded } from "../lib/steps.mjs";
import { dialog } from "./site.mjs";

const TITLE = "настройки";
const ORGANIZATION = "АО «Трубопроводы Севера»";
const DEVICE = "Логгер ЛГ-2";

export async function settings(j) {
  await startSeeded(j, [{ name: "Газопровод", title: TITLE }]);
  const prefs = await j.command("prefs_get");
  const profile = {
    id: "csv-1782000000000",
    name: DEVICE,
    format: {
      kind: "csv", delimiter: ";", skip_rows: 1, time_format: "%d.%m.%Y %H:%M:%S", unit: "PpmM",
      time: 0, lat: 1, lon: 2, value: 3, height: 4, signal: null, range: null, satellites: null, scanning: null,
    },
    utc_offset_minutes: 180,
  };
  await j.command("prefs_save", { prefs: { ...prefs, profiles: [...prefs.profiles, profile] } });
  await j.session.execute("location.reload();");
  await j.currentStep("Объект", 30000);

  await openFromList(j, TITLE);
  await j.currentStep("Анализ", 20000);
  await (await j.el("//nav[@aria-label='Шаги']//button[.//text()[normalize-space(.)='Данные']]", "the step «Данные»")).click();
  await j.el("//th[normalize-space(.)='Время, МСК']", "the time column in Moscow time", 20000);

  const settingsDialog = dialog("Настройки");
  await j.click("Настройки");
  await j.el(settingsDialog, "the settings dialog");
  const tab = async (label) => (await j.el(`${settingsDialog}//button[normalize-space(.)=${lit(label)}]`, `the tab «${label}»`)).click();
  const input = (caption) =>
    j.el(`${settingsDialog}//label[.//text()[normalize-space(.)=${lit(caption)}]]//input`, `the field «${caption}»`);

  await (await input("Организация-исполнитель")).type(ORGANIZATION);
  await j.shot("01-requisites");

  await tab("Время и данные");
  const location = `${join(j.appData, "store")}`;
  await j.el(`${settingsDialog}//*[normalize-space(.)=${lit(location)}]`, "the store location", 20000);
  const offset = await input("Показывать время по поясу, часов от всемирного");
  await offset.clear();
  await offset.type("5.5");
  await j.shot("02-time");

  await tab("Приборы");
  await j.el(`${settingsDialog}//*[normalize-space(.)=${lit(DEVICE)}]`, "the mapped device");
  await j.seeText("часы UTC+3");
  await j.shot("03-devices");
  await j.dialogAnswers("Удалить");
  await (await j.el(`${settingsDialog}//button[normalize-space(.)='Удалить']`, "«Удалить» of the device")).click();
  await j.seeText("Своих приборов пока нет.");

  await (await j.el(`${settingsDialog}//button[normalize-space(.)='Сохранить']`, "«Сохранить»")).click();
  await j.waitGone(settingsDialog, "the settings dialog");
  await j.el("//th[normalize-space(.)='Время, UTC+5:30']", "the time column at UTC+5:30 at once", 10000);
  await j.shot("04-offset-applied");
  const saved = await j.command("prefs_get");
  j.check(saved.display_utc_offset_minutes === 330, `5.5 hours are stored as 330 minutes (${saved.display_utc_offset_minutes})`);
  j.check(saved.profiles.length === 0, "the device is deleted");
  j.check(saved.requisites.organization === ORGANIZATION, "the organisation is stored");

  await (await j.el("//nav[@aria-label='Шаги']//button[.//text()[normalize-space(.)='Акт']]", "the step «Акт»")).click();
  await j.currentStep("Акт");
  await j.waitFor(
    () =>
      j.session.execute(
        `const page = [...document.querySelectorAll('div')].find((d) => d.style && d.style.width === '640px');
         return !!page && page.innerText.includes(arguments[0]);`,
        [ORGANIZATION],
      ),
    "the act preview with the saved organisation",
    60000,
  );
  await j.shot("05-act-requisites");
}
