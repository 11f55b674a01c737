// Offline region from files: at zoom 9 or more outside every installed region the banner
// shows; "Карты регионов…" → "Установить из файлов…" with the generated region and its
// regions.json → "✓"; the banner goes and the detailed map draws without reopening the map.
import { join } from "node:path";
import { canvasDifference, mapCanvas, mapStill, openFromList, startSeeded } from "../lib/steps.mjs";

const TITLE = "карта региона";
const BANNER = "//*[normalize-space(.)='Для этого места нет подробной карты — видна только обзорная.']";

export async function region(j) {
  await startSeeded(j, [{ name: "Газопровод у Лесных Полян", title: TITLE }]);
  await openFromList(j, TITLE);
  await j.seeText("Очаги (", 60000);
  await j.el(BANNER, "the banner about the missing detailed map", 20000);
  await mapStill(j);
  const before = await mapCanvas(j);
  await j.shot("01-banner");

  await j.click("Карты регионов…");
  const maps = "//*[.//*[normalize-space(.)='Офлайн-карты']][.//button[normalize-space(.)='Установить из файлов…']]";
  await j.el(maps, "the offline maps dialog");
  await j.dialogAnswers([join(j.data, "region", "moscow.pmtiles")]);
  await j.click("Установить из файлов…");
  await j.el("//*[normalize-space(.)='✓']", "«✓» of the installed region", 30000);
  await j.shows("Москва и Московская область");
  await j.shows("установлено 1 из");
  await j.shot("02-installed");
  await j.click("Закрыть");
  await j.waitGone("//button[normalize-space(.)='Установить из файлов…']", "the offline maps dialog");

  await j.waitGone(BANNER, "the banner", 20000);
  await mapStill(j, 1500);
  const changed = await canvasDifference(j, before);
  j.check(changed > 0.02, `the detailed map draws over the overview (${(changed * 100).toFixed(1)} % of pixels changed)`);
  await j.shot("03-detail");
}
