// Import: "Загрузить папку" on the memory card shows the progress bar with at least one
// intermediate "{done} из {total}"; the report counts flights, photos and outside photos and
// offers "Сопоставить столбцы" for the unknown log; mapping, checking and saving the device
// imports that file too; the flights table fills; "К анализу →" opens the analysis.
// Then a survey folder deleted on disk while open: its message in the banner, "Закрыть" removes it.
import { rmSync } from "node:fs";
import { join } from "node:path";
import { lit } from "../lib/harness.mjs";
import { acceptAgreement, expectations, plural } from "../lib/steps.mjs";
import { createSiteAndSurvey, dialog } from "./site.mjs";

// Every text of the progress bar the page ever shows, kept by the page itself (the bar of a
// small card may live only a few frames).
const WATCH_PROGRESS = `
  window.__progress = [];
  new MutationObserver(() => {
    for (const s of document.querySelectorAll('span')) {
      const t = s.textContent;
      if (/^\\d+ из \\d+$/.test(t) && window.__progress[window.__progress.length - 1] !== t) window.__progress.push(t);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

export async function importCard(j) {
  const expect = expectations(j);
  await j.start();
  await acceptAgreement(j);
  await createSiteAndSurvey(j);
  await j.session.execute(WATCH_PROGRESS);

  await j.dialogAnswers(join(j.data, "card"));
  await j.click("Загрузить папку");
  const photos = expect.card.photos_added;
  const summary = `Загружено: 2 полёта, ${photos} ${plural(photos, "снимок", "снимка", "снимков")}.`;
  await j.seeText(summary, 30000);
  const seen = await j.session.execute("return window.__progress;");
  const intermediate = seen.filter((t) => {
    const [done, total] = t.split(" из ").map(Number);
    return total > 1 && done > 0 && done < total;
  });
  j.check(intermediate.length > 0, `the bar showed an intermediate count (${seen.join(", ")})`);
  await j.seeText(`Снимков вне времени записей — не взяты: ${expect.card.photos_outside}.`);
  await j.seeText("Формат этих файлов программа не знает.");
  await j.el(`//*[normalize-space(.)=${lit(expect.card.unknown)}]`, "the unknown file's name");
  j.check(!(await j.present("//*[normalize-space(.)='FLY000.CSV']")), "nothing of the hidden folder was imported");
  await j.shot("01-report");

  // The semicolon log: map its columns, check, name the device, save and import.
  await j.click("Сопоставить столбцы");
  const mapping = dialog("Сопоставление столбцов");
  await j.el(`${mapping}//table`, "the preview table", 20000);
  await j.shot("02-mapping");
  const select = async (caption) =>
    j.el(`${mapping}//label[.//text()[starts-with(normalize-space(.), ${lit(caption)})]]//select`, `the selection «${caption}»`);
  // The guesses from the header row, as the user confirms them.
  for (const [caption, column] of [
    ["Время", "столбец 1: Время"],
    ["Широта", "столбец 2: Широта"],
    ["Долгота", "столбец 3: Долгота"],
    ["Концентрация", "столбец 4: Метан"],
  ]) {
    const s = await select(caption);
    const chosen = await j.session.execute(
      "const s = arguments[0]; return s.options[s.selectedIndex] ? s.options[s.selectedIndex].text : '';",
      [s],
    );
    j.check(chosen === column, `«${caption}» reads ${column} (${chosen})`);
  }
  await (await j.el(`${mapping}//button[normalize-space(.)='Проверить']`, "«Проверить»")).click();
  await j.el(`${mapping}//*[starts-with(normalize-space(.), 'Прочитано измерений: ')]`, "the check's count", 20000);
  const count = await (await j.el(`${mapping}//*[starts-with(normalize-space(.), 'Прочитано измерений: ')]`)).text();
  j.check(/Прочитано измерений: [1-9]\d*\./.test(count.trim()), `the check reads readings (${count.trim()})`);
  const save = await j.el(`${mapping}//button[normalize-space(.)='Сохранить прибор и загрузить']`, "the save button");
  j.check(!(await save.enabled()), "saving waits for a device name");
  const device = await j.el(`${mapping}//input[@placeholder='Например: ДЛС-01 зав. № 1234']`, "the device name field");
  await device.type("Логгер ЛГ-2");
  await j.waitFor(() => save.enabled(), "the save button enabled");
  await j.shot("03-checked");
  await save.click();
  await j.waitGone(mapping, "the mapping dialog", 20000);
  await j.seeText("Загружено: 1 полёт, 0 снимков.", 30000);

  // The flights table: three flights, statistics filled once the analysis is in.
  for (const file of [...expect.card.flight_files, expect.card.unknown])
    await j.el(`//table//td[.//text()[normalize-space(.)=${lit(file)}]]`, `the flight ${file} in the table`);
  await j.seeText("Логгер ЛГ-2");
  await j.el(`//th[normalize-space(.)='Время, МСК']`, "the time column in Moscow time");
  await j.waitFor(
    async () => !(await j.present("//table//td[normalize-space(.)='…']")),
    "the statistics of every flight",
    60000,
  );
  await j.shot("04-flights");

  await j.click("К анализу →");
  await j.currentStep("Анализ", 20000);
  await j.seeText("Очаги (", 60000);
  await j.shot("05-analysis");

  // The survey's folder disappears from disk while it is open: the next read says so.
  const store = join(j.appData, "store", "objects");
  rmSync(store, { recursive: true, force: true });
  await (await j.el("//nav[@aria-label='Шаги']//button[.//text()[normalize-space(.)='Данные']]", "the step «Данные»")).click();
  await j.currentStep("Данные");
  await j.dialogAnswers(join(j.data, "card"));
  await j.click("Загрузить папку");
  await j.seeText("Обследование не найдено — возможно, его удалили.", 30000);
  await j.shot("06-deleted");
  await j.click("Закрыть");
  await j.waitGone("//*[normalize-space(.)='Обследование не найдено — возможно, его удалили.']", "the banner");
  await j.shot("07-banner-closed");
}
