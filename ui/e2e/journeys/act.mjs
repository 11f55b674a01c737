// Act: the preview follows a typed number; survey details saved when a field loses the focus
// survive leaving the view; the act is exported as PDF and as DOCX, and the files hold what the
// user saw: the site name as typed (markup and quotes included), "Очаг № 1", the map picture.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { lit } from "../lib/harness.mjs";
import { mapStill, openFromList, startSeeded } from "../lib/steps.mjs";
import { SITE_NAME } from "./site.mjs";

const TITLE = "акт";
const CUSTOMER = "ООО «Газ-Сервис» <отдел № 3>";

/** The text of the drawn act page (the preview's white page). */
async function previewText(j) {
  return j.session.execute(
    `const page = [...document.querySelectorAll('div')].find((d) => d.style && d.style.width === '640px');
     return page ? page.innerText : null;`,
  );
}

async function field(j, caption) {
  return j.el(`//label[.//text()[normalize-space(.)=${lit(caption)}]]//*[self::input or self::textarea]`, `«${caption}»`);
}

export async function act(j) {
  const [{ site, survey }] = await startSeeded(j, [{ name: SITE_NAME, title: TITLE, route: true }]);
  await openFromList(j, TITLE);
  await j.seeText("Очаги (", 60000);
  await mapStill(j);
  const canvas = await j.session.execute(
    `const c = document.querySelector('[data-testid="survey-map"] canvas'); return [c.width, c.height];`,
  );
  // Leave the analysis scrolled down: the act still opens at its top.
  await j.session.execute("document.querySelector('main').scrollTop = 100000;");
  j.check((await j.session.execute("return document.querySelector('main').scrollTop;")) > 0, "the analysis is scrolled down");
  await j.session.execute(
    "[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'К акту →').click();",
  );
  await j.currentStep("Акт", 20000);
  j.check((await j.session.execute("return document.querySelector('main').scrollTop;")) === 0, "the act opens at its top");
  await j.waitFor(async () => (await previewText(j))?.includes("Очаг № 1"), "the preview with hotspot 1", 60000);
  j.check(!(await j.present("//*[starts-with(normalize-space(.), 'Схемы в акте не будет')]")), "the map snapshot is held");
  await j.shot("01-preview");

  // A number typed: the preview asks again after a pause and shows it.
  const number = await field(j, "Номер");
  await number.type("17/2");
  await j.waitFor(async () => (await previewText(j))?.includes("АКТ № 17/2"), "the preview with the number", 20000);
  await j.shot("02-number");

  // A detail saved when its field loses the focus, kept after leaving the view.
  const customer = await field(j, "Заказчик работ");
  await customer.type(CUSTOMER);
  await (await field(j, "Носитель")).click();
  await j.waitFor(
    async () => (await j.command("survey_get", { objectId: site.id, surveyId: survey.id })).details.customer === CUSTOMER,
    "the customer stored in the survey",
  );
  await (await j.el("//nav[@aria-label='Шаги']//button[.//text()[normalize-space(.)='Анализ']]", "the step «Анализ»")).click();
  await j.seeText("Очаги (", 60000);
  await mapStill(j);
  await (await j.el("//nav[@aria-label='Шаги']//button[.//text()[normalize-space(.)='Акт']]", "the step «Акт»")).click();
  await j.currentStep("Акт");
  j.check((await (await field(j, "Заказчик работ")).property("value")) === CUSTOMER, "the customer survives leaving the view");
  await j.waitFor(async () => (await previewText(j))?.includes(CUSTOMER), "the preview with the customer", 30000);

  // PDF.
  const pdf = join(j.work, "Акт 2026-06-25.pdf");
  await j.dialogAnswers(pdf);
  await j.click("Сохранить PDF", 30000);
  await j.shows(`Сохранено: ${pdf}`, 60000);
  await j.shot("03-saved-pdf");
  j.check(existsSync(pdf), "the PDF is written");
  // A long name wraps inside its table cell: lines joined, blanks collapsed.
  const text = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
  j.check(text.includes(SITE_NAME), "the PDF holds the site name as typed");
  j.check(text.includes("Очаг № 1"), "the PDF holds «Очаг № 1»");
  j.check(text.includes(CUSTOMER), "the PDF holds the saved customer");
  const images = execFileSync("pdfimages", ["-list", pdf], { encoding: "utf8" });
  const sizes = images
    .split("\n")
    .slice(2)
    .map((line) => line.trim().split(/\s+/))
    .filter((cols) => cols.length > 4)
    .map((cols) => `${cols[3]}x${cols[4]}`);
  j.check(sizes.includes(`${canvas[0]}x${canvas[1]}`), `the PDF holds the map picture ${canvas.join("x")} (${sizes.join(", ")})`);
  execFileSync("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "2", pdf, join(j.out, "screenshots", "act-pdf-page")]);

  // DOCX.
  const docx = join(j.work, "Акт 2026-06-25.docx");
  await j.dialogAnswers(docx);
  await j.click("Сохранить DOCX (Word)", 30000);
  await j.shows(`Сохранено: ${docx}`, 60000);
  await j.shot("04-saved-docx");
  const docxText = execFileSync(
    "/usr/bin/python3",
    [
      "-c",
      `import docx, sys
d = docx.Document(sys.argv[1])
parts = [p.text for p in d.paragraphs]
for t in d.tables:
    for row in t.rows:
        for cell in row.cells:
            parts.extend(p.text for p in cell.paragraphs)
sys.stdout.write("\\n".join(parts))
sys.stdout.write("\\nPICTURES %d" % len(d.inline_shapes))`,
      docx,
    ],
    { encoding: "utf8" },
  );
  j.check(docxText.includes(SITE_NAME), "the DOCX holds the site name as typed");
  j.check(docxText.includes("Очаг № 1"), "the DOCX holds «Очаг № 1»");
  j.check(docxText.includes(CUSTOMER), "the DOCX holds the saved customer");
  j.check(!/PICTURES 0$/.test(docxText), "the DOCX holds pictures");
}
