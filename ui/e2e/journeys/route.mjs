// Route with a coordinate-system choice: the DXF carries no system, so the program asks;
// Gauss–Krüger, SK-42, zone 7 loads it as a chip and a line on the map; "×" with the
// confirmation removes it.
import { join } from "node:path";
import { lit } from "../lib/harness.mjs";
import { expectations, mapStill, openFromList, startSeeded } from "../lib/steps.mjs";
import { dialog } from "./site.mjs";

const TITLE = "трасса";
const PIPE = [0x6b, 0x3f, 0xa0];

async function pipePixels(j) {
  return j.session.execute(
    `const c = document.querySelector('[data-testid="survey-map"] canvas');
     const s = document.createElement('canvas'); s.width = c.width; s.height = c.height;
     const ctx = s.getContext('2d'); ctx.drawImage(c, 0, 0);
     const px = ctx.getImageData(0, 0, s.width, s.height).data, [r, g, b] = arguments[0];
     let n = 0;
     for (let i = 0; i < px.length; i += 4)
       if (Math.abs(px[i] - r) + Math.abs(px[i + 1] - g) + Math.abs(px[i + 2] - b) < 60) n++;
     return n;`,
    [PIPE],
  );
}

export async function route(j) {
  const expect = expectations(j);
  await startSeeded(j, [{ name: "Газопровод с трассой", title: TITLE }]);
  await j.seeText("не загружена — на карте и в акте будет без трубы");

  await j.dialogAnswers([join(j.data, "route", expect.route_file)]);
  await j.click("+ загрузить схему (KML, SHP, DXF…)");
  const crs = dialog("Система координат схемы");
  await j.el(crs, "the coordinate-system dialog", 20000);
  await j.el(`${crs}//*[normalize-space(.)=${lit("В файле «trassa.dxf» нет сведений о системе координат — укажите её.")}]`,
    "the reader's question");
  const zoneRadio = await j.el(`${crs}//label[.//text()[normalize-space(.)='Зона Гаусса — Крюгера']]//input[@type='radio']`,
    "the zone choice");
  j.check(await zoneRadio.property("checked"), "the Gauss–Krüger zone is chosen at first");
  const datum = await j.el(`${crs}//label[.//text()[normalize-space(.)='Система']]//select`, "the datum selection");
  j.check((await datum.property("value")) === "sk42", "SK-42 is the datum at first");
  const zone = await j.el(`${crs}//label[.//text()[normalize-space(.)='Зона']]//input`, "the zone field");
  await zone.type("7");
  await j.shot("01-crs-dialog");
  await (await j.el(`${crs}//button[normalize-space(.)='Загрузить']`, "«Загрузить»")).click();
  await j.waitGone(crs, "the coordinate-system dialog");
  await j.el(`//*[normalize-space(.)=${lit(expect.route_file)}]`, "the route's chip");
  await j.shot("02-chip");

  await openFromList(j, TITLE);
  await j.currentStep("Анализ", 20000);
  await j.seeText("Очаги (", 60000);
  await j.el("//*[@data-testid='map-legend']//*[normalize-space(.)='трасса']", "«трасса» in the legend");
  // Close to a hotspot the route shows beside the readings (farther out they cover it).
  await (await j.el("(//button[contains(normalize-space(.), 'ppm·m')])[1]", "the first hotspot of the list")).click();
  await j.el("//*[normalize-space(.)='Очаг № 1']", "the panel's hotspot 1");
  await mapStill(j);
  const drawn = await pipePixels(j);
  j.check(drawn > 200, `the route is drawn on the map (${drawn} pixels of the pipe colour)`);
  await j.shot("03-route-on-map");

  await (await j.el("//button[contains(normalize-space(.), '← Объекты')]", "«← Объекты»")).click();
  await j.currentStep("Объект");
  await j.dialogAnswers("Убрать");
  await (await j.el("//button[@title='Убрать трассу']", "the chip's «×»")).click();
  await j.seeText("не загружена — на карте и в акте будет без трубы", 20000);
  j.check(!(await j.present(`//*[normalize-space(.)=${lit(expect.route_file)}]`)), "the chip is gone");
  await j.shot("04-removed");
}
