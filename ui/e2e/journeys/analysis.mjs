// Analysis: the survey's tracks, readings and hotspots over the base map (its Russian labels
// when zoomed out); a hotspot click fills the panel; ArrowDown and ArrowUp step the hotspots;
// the reading's photo comes through the photo scheme; the heat mode; changed thresholds
// applied show the waiting card and a new analysis.
import { lit } from "../lib/harness.mjs";
import {
  bannerBottom,
  canvasDifference,
  fitCamera,
  mapCanvas,
  mapStill,
  openFromList,
  startSeeded,
  toScreen,
} from "../lib/steps.mjs";

const TITLE = "анализ";

// Every time the waiting card shows, noted by the page itself.
const WATCH_WAITING = `
  window.__waiting = 0;
  new MutationObserver(() => {
    if (document.body.innerText.includes('Чтение записей и поиск очагов…')) window.__waiting++;
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;

/** Moves the pointer onto a point until what the hover shows is there (a move may come before the map listens). */
export async function hover(j, x, y, xpath, what) {
  for (let attempt = 0; attempt < 10; attempt++) {
    await j.session.pointer(x + (attempt % 2), y);
    await j.settle(200);
    if (await j.present(xpath)) return;
  }
  await j.el(xpath, what, 1000);
}

export async function analysis(j) {
  const [{ site, survey }] = await startSeeded(j, [{ name: "Газопровод Ям", title: TITLE, route: true }]);
  const answer = await j.command("survey_analyze", { objectId: site.id, surveyId: survey.id });
  const hotspots = answer.search.hotspots;
  j.check(hotspots.length === 2, `the card holds two hotspots (${hotspots.length})`);
  await openFromList(j, TITLE);
  await j.currentStep("Анализ", 20000);
  await j.seeText("Очаги (2)", 60000);
  const box = await j.session.execute(`
    const b = document.querySelector('[data-testid="survey-map"]').getBoundingClientRect();
    return { x: b.x, y: b.y, width: b.width, height: b.height };`);
  j.check(box.height >= 320, `the map area is at least 320 px high (${box.height})`);
  await mapStill(j);
  await j.shot("01-map");

  // Two flights: the map opens on the first. A click on hotspot 1 where the map draws it.
  let points = answer.flights[0].points;
  const bounds = [
    Math.min(...points.map((p) => p.lon)),
    Math.min(...points.map((p) => p.lat)),
    Math.max(...points.map((p) => p.lon)),
    Math.max(...points.map((p) => p.lat)),
  ];
  // No detailed map here: the banner shows, and the map is fitted below it.
  const banner = await bannerBottom(j);
  j.check(banner !== null && banner > 50, `the missing-map banner shows (its lower edge at ${banner} px)`);
  const camera = fitCamera(bounds, box.width, box.height, { top: 50 + banner, right: 50, bottom: 50, left: 50 });
  const highest = Math.min(...points.map((p) => toScreen(camera, p.lon, p.lat)[1]));
  j.check(highest >= banner + 49, `the flight lies below the banner (its top at ${highest.toFixed(0)} px)`);
  const first = hotspots[0];
  const [x, y] = toScreen(camera, first.lon, first.lat);
  await hover(j, box.x + x, box.y + y, "//*[starts-with(normalize-space(.), 'Очаг № 1: пик')]", "the hotspot's tooltip");
  await j.session.pointer(box.x + x, box.y + y, { click: true });
  await j.el("//*[normalize-space(.)='Очаг № 1']", "the panel's hotspot 1");
  await j.seeText("1 из 2");
  await j.seeText("Время, МСК");
  await j.seeText("Запись №");
  // The reading's photo (taken at the leak) through the photo scheme, decoded.
  const photo = await j.waitFor(
    () =>
      j.session.execute(`
        const img = [...document.querySelectorAll('img')].find((i) => i.src.startsWith('photo://'));
        return img && img.complete && img.naturalWidth > 0 ? { src: img.src, width: img.naturalWidth } : null;`),
    "the reading's photo loaded through photo://",
    20000,
  );
  j.check(photo.width === 640, `the photo is the card's 640 px picture (${photo.src})`);
  await mapStill(j);
  await j.shot("02-hotspot-panel");

  // The keyboard steps the hotspots (focus off the map, which pans with the arrows itself).
  await j.session.execute("document.activeElement && document.activeElement.blur();");
  await j.session.keys("\uE015");
  await j.el("//*[normalize-space(.)='Очаг № 2']", "ArrowDown to hotspot 2");
  await j.seeText("2 из 2");
  await j.session.keys("\uE013");
  await j.el("//*[normalize-space(.)='Очаг № 1']", "ArrowUp back to hotspot 1");
  await j.shot("03-arrow-keys");

  // Heat mode draws the readings as a heat map.
  await mapStill(j);
  const points_ = await mapCanvas(j);
  await j.click("Тепловая карта");
  await mapStill(j, 1200, { readings: false });
  const changed = await canvasDifference(j, points_);
  j.check(changed > 0.01, `the heat map changes the picture (${(changed * 100).toFixed(1)} % of pixels)`);
  await j.shot("04-heat");
  await j.click("Точки");

  // Zoomed out, the overview map shows its Russian labels around the survey.
  // (One step a click; a click during the step's animation is not added to it.)
  for (let k = 0; k < 12; k++) {
    await j.click("Отдалить");
    await j.settle(400);
  }
  await mapStill(j, 1500, { readings: false });
  await j.shot("05-overview-labels");

  // Thresholds: a lower "Повышенная — от" applied asks for a new analysis.
  await j.session.execute(WATCH_WAITING);
  await j.click("Пороги и фильтр");
  const dialog = `//*[@role='dialog'][.//h2[normalize-space(.)='Пороги и фильтр обследования']]`;
  const elevated = await j.el(
    `${dialog}//label[.//text()[normalize-space(.)=${lit("Повышенная — от")}]]//input`,
    "the field «Повышенная — от»",
  );
  await elevated.clear();
  await elevated.type("50");
  await j.shot("06-thresholds");
  await (await j.el(`${dialog}//button[normalize-space(.)='Применить']`, "«Применить»")).click();
  await j.waitGone(dialog, "the thresholds dialog");
  await j.seeText("фон, до 50", 60000);
  await j.seeText("Очаги (", 60000);
  const waited = await j.session.execute("return window.__waiting;");
  j.check(waited > 0, "the waiting card showed while the new analysis ran");
  const stored = await j.command("survey_get", { objectId: site.id, surveyId: survey.id });
  j.check(stored.settings.levels.elevated === 50, "the survey keeps the new threshold");
  points = null;
  await mapStill(j);
  await j.shot("07-new-analysis");
}
