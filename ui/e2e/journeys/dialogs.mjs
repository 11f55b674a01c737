// Dialogs and the keyboard: a dialog takes the focus into its first field, Tab and Shift+Tab
// stay inside it, a focused control shows its ring, Enter in a one-line field runs the primary
// action, Escape closes, and the focus goes back to what opened the dialog.
import { acceptAgreement } from "../lib/steps.mjs";
import { Keys } from "../lib/webdriver.mjs";
import { dialog } from "./site.mjs";

/** What has the focus: its tag, type, label or text, whether it lies in a dialog, its outline. */
function focusState(j) {
  return j.session.execute(`
    const el = document.activeElement;
    const style = el ? getComputedStyle(el) : null;
    return el && {
      tag: el.tagName.toLowerCase(),
      type: el.getAttribute('type'),
      text: (el.getAttribute('aria-label') || el.textContent || '').trim(),
      inDialog: !!el.closest('[role=dialog]'),
      dialog: el.closest('[role=dialog]')?.querySelector('h2')?.textContent ?? null,
      outline: style.outlineStyle + ' ' + style.outlineWidth,
      ring: style.boxShadow !== 'none',
    };`);
}

export async function dialogs(j) {
  await j.start();
  await acceptAgreement(j);
  const name = await j.el("//input[@placeholder='Например: газопровод Колпино — Ям-Ижора, км 3–7']", "the new site field");
  await name.type("Клавиатура");
  await j.click("Создать объект");
  const newSurvey = dialog("Новое обследование — Клавиатура");
  await j.el(newSurvey, "the new-survey dialog");

  let at = await j.waitFor(async () => {
    const f = await focusState(j);
    return f?.inDialog ? f : null;
  }, "the focus in the dialog");
  j.check(at.tag === "input" && at.type === "date", `the focus is on the survey date (${JSON.stringify(at)})`);
  j.check(at.ring, "the focused field shows its ring");

  // Tab walks the dialog's controls and comes round; it never reaches the page behind.
  const seen = [];
  for (let k = 0; k < 8; k++) {
    await j.session.keys(Keys.Tab);
    at = await focusState(j);
    j.check(at.inDialog, `Tab ${k + 1} stays in the dialog (on «${at.text || at.tag}»)`);
    seen.push(at.text || at.tag);
    if (at.tag === "button") j.check(at.outline === "solid 2px", `the focused button «${at.text}» shows a ring (${at.outline})`);
  }
  j.check(new Set(seen).size < seen.length, `Tab came round (${seen.join(" → ")})`);
  for (let k = 0; k < 8; k++) {
    await j.session.chord(Keys.Shift, Keys.Tab);
    const back = await focusState(j);
    j.check(back.inDialog, `Shift+Tab ${k + 1} stays in the dialog (on «${back.text || back.tag}», ${back.dialog})`);
  }
  await j.shot("01-focus-ring");

  // Enter in the title field creates the survey.
  const title = await j.el(`${newSurvey}//label[.//text()[normalize-space(.)='Название']]//input`, "the survey title field");
  await title.click();
  await title.type("с клавиатуры");
  await j.session.keys(Keys.Enter);
  await j.currentStep("Данные", 20000);
  await j.seeText("· с клавиатуры");

  // Escape closes About, and the focus goes back to the footer's link that opened it.
  const about = await j.button("О программе");
  await about.click();
  await j.el("//*[@role='dialog'][.//h2[normalize-space(.)='Corvanti Olvix']]", "the About dialog");
  at = await focusState(j);
  j.check(at.inDialog && at.text === "О программе", `the focus is on the first tab (${at.text})`);
  await j.session.keys(Keys.Escape);
  await j.waitGone("//*[@role='dialog']", "the About dialog");
  at = await focusState(j);
  j.check(!at.inDialog && at.text === "О программе" && at.tag === "button", `the focus is back on «О программе» (${at.text})`);

  // The offline maps over the settings: Escape leaves both; the settings close by Escape after.
  await j.click("Настройки");
  const settings = "//*[@role='dialog'][.//h2[normalize-space(.)='Настройки']]";
  await j.el(settings, "the settings dialog");
  await j.click("Время и данные");
  await j.click("Карты регионов…");
  const maps = "//*[@role='dialog'][@aria-label='Офлайн-карты']";
  await j.el(maps, "the offline maps dialog");
  at = await focusState(j);
  j.check(at.dialog === "Офлайн-карты", `the focus is in the offline maps dialog (${at.text || at.tag})`);
  await j.session.keys(Keys.Escape);
  await j.settle(200);
  j.check((await j.present(maps)) && (await j.present(settings)), "Escape leaves the offline maps and the settings open");
  await (await j.el(`${maps}//button[@aria-label='Закрыть']`, "the offline maps' cross")).click();
  await j.waitGone(maps, "the offline maps dialog");
  j.check((await focusState(j)).text === "Карты регионов…", "the focus is back on «Карты регионов…»");
  await j.session.keys(Keys.Escape);
  await j.waitGone(settings, "the settings dialog closed by Escape");
  at = await focusState(j);
  j.check(at.text === "Настройки", `the focus is back on «Настройки» (${at.text})`);
}
