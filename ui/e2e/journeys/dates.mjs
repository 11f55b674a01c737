// Dates read as in Russia whatever the system's locale: under LANG=C.UTF-8 and en_US.UTF-8 the
// native date fields of the new-survey dialog and of the act show 3 January 2027 as 03.01.2027,
// never 01/03/2027. The field's text is drawn by the web view itself (no script can read it), so
// the check compares the field's pixels with a text field of the same look holding the expected
// text, and makes sure the comparison tells the American form apart.
import { lit } from "../lib/harness.mjs";
import { acceptAgreement, openFromList, seedSurvey } from "../lib/steps.mjs";
import { dialog } from "./site.mjs";

const LANGS = ["C.UTF-8", "en_US.UTF-8"];

/**
 * Puts two text fields of the field's look beside it, one with `russian` and one with
 * `american`, takes a screenshot and answers whether the field's glyphs match each.
 */
async function compareField(j, input, russian, american) {
  await j.session.execute(
    `const [field, texts] = arguments;
     // Unfocused: a focused date field marks its day in the selection colour.
     field.blur();
     texts.forEach((text, k) => {
       const twin = field.cloneNode();
       twin.type = "text";
       twin.value = text;
       twin.removeAttribute("id");
       twin.dataset.dateTwin = String(k);
       field.parentNode.insertBefore(twin, field.nextSibling);
     });`,
    [input, [russian, american]],
  );
  await j.settle();
  const png = await j.session.screenshot();
  const result = await j.session.executeAsync(
    `const [field, png, done] = arguments;
     const img = new Image();
     img.onload = () => {
       const scale = img.width / window.innerWidth;
       const canvas = document.createElement("canvas");
       canvas.width = img.width; canvas.height = img.height;
       const ctx = canvas.getContext("2d", { willReadFrequently: true });
       ctx.drawImage(img, 0, 0);
       const grab = (el) => {
         const r = el.getBoundingClientRect();
         // Inside the border: the twins differ from the field only in what they hold.
         return ctx.getImageData(Math.round((r.left + 2) * scale), Math.round((r.top + 2) * scale),
                                 Math.round((r.width - 4) * scale), Math.round((r.height - 4) * scale));
       };
       // The glyphs as runs of inked columns, each with its box: the same text gives the same
       // glyphs even where the field spaces its parts a pixel apart from a text field.
       const glyphs = (data) => {
         const { width, height } = data;
         const ink = (x, y) => {
           const i = (y * width + x) * 4;
           return data.data[i] * 0.3 + data.data[i + 1] * 0.59 + data.data[i + 2] * 0.11 < 160;
         };
         const out = [];
         let run = null;
         for (let x = 0; x <= width; x++) {
           let top = -1, bottom = -1;
           if (x < width) for (let y = 0; y < height; y++) if (ink(x, y)) { if (top < 0) top = y; bottom = y; }
           if (top >= 0) {
             if (!run) run = { left: x, right: x, top, bottom };
             else { run.right = x; run.top = Math.min(run.top, top); run.bottom = Math.max(run.bottom, bottom); }
           } else if (run) { out.push(run); run = null; }
         }
         return out.map((g) => ({ w: g.right - g.left + 1, top: g.top, h: g.bottom - g.top + 1 }));
       };
       const same = (a, b) => a.length === b.length && a.every((g, k) =>
         Math.abs(g.w - b[k].w) <= 1 && Math.abs(g.h - b[k].h) <= 1 && Math.abs(g.top - b[k].top) <= 1);
       const mine = glyphs(grab(field));
       const twins = [...document.querySelectorAll("[data-date-twin]")].sort((a, b) => a.dataset.dateTwin - b.dataset.dateTwin);
       const shapes = twins.map((twin) => glyphs(grab(twin)));
       for (const twin of twins) twin.remove();
       done({ glyphs: mine.length, russian: same(mine, shapes[0]), american: same(mine, shapes[1]) });
     };
     img.onerror = () => done(null);
     img.src = "data:image/png;base64," + png;`,
    [input, png.toString("base64")],
  );
  return result;
}

async function checkField(j, input, what) {
  const iso = await input.property("value");
  const [y, m, d] = iso.split("-");
  const seen = await compareField(j, input, `${d}.${m}.${y}`, `${m}/${d}/${y}`);
  j.check(seen !== null && seen.glyphs === 10, `${what}: ten glyphs drawn (${seen?.glyphs})`);
  j.check(!seen.american, `${what} does not show ${m}/${d}/${y} under LANG=${j.lang}`);
  j.check(seen.russian, `${what} shows ${d}.${m}.${y} under LANG=${j.lang}`);
}

/** Sets a date field's value as the page sees a user's choice (React listens to input events). */
async function setDate(j, input, iso) {
  await j.session.execute(
    `const [field, iso] = arguments;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, iso);
     field.dispatchEvent(new Event("input", { bubbles: true }));
     field.dispatchEvent(new Event("change", { bubbles: true }));`,
    [input, iso],
  );
}

async function step(j, label) {
  const button = await j.el(`//nav[@aria-label='Шаги']//button[.//text()[normalize-space(.)=${lit(label)}]]`, `the step «${label}»`);
  await j.waitFor(() => button.enabled(), `the step «${label}» enabled`);
  await button.click();
}

export async function dates(j) {
  for (const lang of LANGS) {
    j.lang = lang;
    if (j.session) await j.restart();
    else await j.start();
    j.check(
      (await j.session.execute("return [navigator.language, new Date(2027, 0, 3).toLocaleDateString()];")).join(" ") ===
        "ru-RU 03.01.2027",
      `the page's language is ru-RU under LANG=${lang}`,
    );
    if (lang === LANGS[0]) {
      await acceptAgreement(j);
      const name = await j.el("//input[@placeholder='Например: газопровод Колпино — Ям-Ижора, км 3–7']", "the new site field");
      await name.type("Даты");
      await j.click("Создать объект");
    } else {
      await j.currentStep("Объект", 30000);
      await j.click("Новое обследование");
    }
    const newSurvey = dialog("Новое обследование — Даты");
    await j.el(newSurvey, "the new-survey dialog");
    const date = await j.el(`${newSurvey}//input[@type='date']`, "the survey date field");
    // 3 January, which the American form turns into 01/03: the day and the month tell apart.
    await setDate(j, date, "2027-01-03");
    await checkField(j, date, "the survey date");
    await j.shot(`new-survey-${lang}`);

    await j.click("Отмена");

    // The act's date, on a survey with flights.
    if (lang === LANGS[0]) {
      await seedSurvey(j, { name: "Даты акта", title: "акт дат" });
      await j.session.execute("location.reload();");
      await j.currentStep("Объект", 30000);
    }
    await openFromList(j, "акт дат");
    await j.currentStep("Анализ", 30000);
    await step(j, "Акт");
    await j.currentStep("Акт", 20000);
    const act = await j.el(`//label[.//text()[normalize-space(.)=${lit("Дата акта")}]]//input`, "the act date field");
    await setDate(j, act, "2027-01-03");
    await checkField(j, act, "the act date");
    await j.shot(`act-${lang}`);
    await step(j, "Объект");
    await j.currentStep("Объект", 20000);
  }
}
