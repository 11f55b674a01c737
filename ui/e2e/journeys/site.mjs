// Site and survey: a new site from the sites screen opens the new-survey dialog; creating the
// survey leads to its data screen. The site name and the survey title carry markup, quotes and
// Cyrillic: they must appear as typed, never as markup.
import { lit } from "../lib/harness.mjs";
import { acceptAgreement } from "../lib/steps.mjs";

export const SITE_NAME = `Газопровод <b>«Ям»</b> "Кол'пино" & <img src=x onerror=alert(1)>`;
export const SURVEY_TITLE = `плановое <i>№2</i> & "повторное"`;

/** The dialog (role dialog) whose heading reads `title`. */
export function dialog(title) {
  return `//*[@role='dialog'][.//h2[normalize-space(.)=${lit(title)}]]`;
}

/** Creates the site and its survey through the sites screen, ending on the data screen. */
export async function createSiteAndSurvey(j, { shots = false } = {}) {
  const name = await j.el("//input[@placeholder='Например: газопровод Колпино — Ям-Ижора, км 3–7']", "the new site field");
  await name.type(SITE_NAME);
  if (shots) await j.shot("01-name-typed");
  await j.click("Создать объект");
  const newSurvey = dialog(`Новое обследование — ${SITE_NAME}`);
  await j.el(newSurvey, "the new-survey dialog titled with the site name as typed");
  const title = await j.el(`${newSurvey}//label[.//text()[normalize-space(.)='Название']]//input`, "the survey title field");
  await title.type(SURVEY_TITLE);
  if (shots) await j.shot("02-new-survey");
  const create = await j.el(`${newSurvey}//button[normalize-space(.)='Создать и загрузить данные']`, "the create button");
  await create.click();
  await j.currentStep("Данные", 20000);
  await j.seeText("Загрузка данных");
}

export async function site(j) {
  await j.start();
  await acceptAgreement(j);
  await j.seeText("Объектов пока нет");
  await createSiteAndSurvey(j, { shots: true });

  // The breadcrumb names the survey with its title as typed, and the page holds no markup of it.
  const crumb = await j.seeText(`· ${SURVEY_TITLE}`);
  j.check((await crumb.text()).includes(SURVEY_TITLE), "the breadcrumb shows the survey title literally");
  await j.seeText("Полётов пока нет — загрузите папку с карты памяти.");
  const injected = await j.session.execute("return document.querySelectorAll('main b, main i, main img[src=x]').length;");
  j.check(injected === 0, "no element was made from the typed markup");
  await j.shot("03-data-screen");

  // Back on the sites screen the card heads with the name as typed.
  await (await j.el("//button[contains(normalize-space(.), '← Объекты')]", "«← Объекты»")).click();
  await j.currentStep("Объект");
  const heading = await j.el(`//*[self::h2 or self::h3][normalize-space(.)=${lit(SITE_NAME)}]`, "the site card's heading");
  j.check((await heading.text()).trim() === SITE_NAME, "the site name shows literally on its card");
  await j.el(`//td[normalize-space(.)=${lit(SURVEY_TITLE)}]`, "the survey row with its title as typed");
  await j.shot("04-sites-list");
}
