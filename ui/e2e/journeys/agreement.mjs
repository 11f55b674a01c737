// The agreement: shown on the first start; "Принимаю" waits until the text is scrolled to its
// end; accepting leads to the sites screen; a restart asks no more; a changed agreement text
// in the installation asks again.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { Keys } from "../lib/webdriver.mjs";

const TEXT_BOX = "//*[@data-testid='eula-text']";

async function scrollTextTo(j, fromEnd) {
  // The user's scroll of the text box, a given number of pixels before its end.
  await j.session.execute(
    `const box = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
     box.scrollTop = Math.max(0, box.scrollHeight - box.clientHeight - arguments[1]);
     box.dispatchEvent(new Event('scroll'));`,
    [TEXT_BOX, fromEnd],
  );
}

async function agreementShown(j) {
  await j.seeText("Лицензионное соглашение", 30000);
  await j.seeText("Прочитайте перед началом работы");
  const accept = await j.button("Принимаю");
  await j.button("Не принимаю");
  return accept;
}

// A long agreement: the shipped text followed by numbered clauses, far taller than its box.
function longText(shipped) {
  const clauses = [];
  for (let n = 1; n <= 150; n++)
    clauses.push(`${n}. Пункт соглашения для проверки прокрутки: пользователь читает текст до конца.`);
  return `${shipped.trimEnd()}\n\n${clauses.join("\n")}\n`;
}

export async function agreement(j) {
  const resources = j.installTree();
  const eulaPath = join(resources, "EULA-ru.txt");
  const shipped = readFileSync(eulaPath, "utf8");
  writeFileSync(eulaPath, longText(shipped));
  await j.start();
  const accept = await agreementShown(j);
  j.check(!(await accept.enabled()), "«Принимаю» is disabled before the text is read");
  await j.seeText("Пролистайте текст до конца, чтобы продолжить.");
  const shown = await j.session.execute(
    `const box = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
     return {text: box.innerText, scroll: box.scrollHeight, visible: box.clientHeight};`,
    [TEXT_BOX],
  );
  j.check(shown.text.trim().slice(0, 40) === shipped.trim().slice(0, 40), "the box shows the installed agreement text");
  j.check(shown.text.includes("150. Пункт соглашения"), "the whole text is in the box");
  j.check(shown.scroll > shown.visible + 100, `the text is longer than its box (${shown.scroll} > ${shown.visible})`);
  await j.shot("01-shown");

  // 60 px before the end is not the end yet (the slack is 24 px).
  await scrollTextTo(j, 60);
  await new Promise((r) => setTimeout(r, 300));
  j.check(!(await accept.enabled()), "«Принимаю» stays disabled 60 px before the end");
  await scrollTextTo(j, 0);
  await j.waitFor(() => accept.enabled(), "«Принимаю» enabled at the end of the text");
  await j.seeText("Продолжая, вы принимаете условия соглашения.");
  await j.shot("02-read");

  await accept.click();
  await j.currentStep("Объект", 20000);
  await j.seeText("О программе");
  j.check(!(await j.present("//*[normalize-space(.)='Лицензионное соглашение']")), "the agreement is gone");
  j.check(existsSync(join(j.appData, "eula-accepted.json")), "the acceptance is recorded in the data folder");
  await j.shot("03-sites");

  // The notices read as plain text: no Markdown marks, no note for the developers.
  await j.click("О программе");
  await (await j.el("//*[@role='tab'][normalize-space(.)='Сторонние компоненты']", "the notices tab")).click();
  const notices = await j.waitFor(
    () => j.session.execute("const p = document.querySelector('[role=tabpanel] pre'); return p ? p.textContent : null;"),
    "the notices text",
  );
  const lines = notices.split("\n");
  j.check(lines[0] === "Сторонние компоненты", "the notices open with their heading, without its mark");
  j.check(!lines.some((l) => /^\s*(#{1,6}\s|```)/.test(l)), "no heading marks or code fences in the notices");
  j.check(!/third-party\.mjs|edit app\/resources/.test(notices), "the developers' note is not shown");
  await j.shot("03a-notices");
  await j.session.keys(Keys.Escape);
  await j.waitGone("//*[@role='dialog']", "the About dialog");

  // A new start with the same data folder: straight to the sites screen.
  await j.restart();
  await j.currentStep("Объект", 30000);
  j.check(
    !(await j.present("//*[normalize-space(.)='Лицензионное соглашение']")),
    "a restart shows no agreement",
  );
  await j.shot("04-restart");

  // A changed agreement text in the installation (here back to the shipped one) must be
  // accepted anew; this one fits its box, so it counts as read at once.
  writeFileSync(eulaPath, shipped);
  await j.restart();
  const again = await agreementShown(j);
  j.check(
    !(await j.present("//*[contains(normalize-space(.), '150. Пункт соглашения')]")),
    "the box shows the new text",
  );
  await j.waitFor(() => again.enabled(), "«Принимаю» enabled at once for a text that fits its box");
  await j.seeText("Продолжая, вы принимаете условия соглашения.");
  await j.shot("05-changed-text");
  await again.click();
  await j.currentStep("Объект", 20000);
}
