// harness.mjs: one journey's world: its own data folder (XDG_DATA_HOME), optionally its own
// install tree (the program and a copy of its resources, for journeys that change them), the
// driver and the program's window, and the helpers the journeys use to act as a user:
// find by visible text, click, type, wait, answer the native dialogs, take screenshots.
import { copyFileSync, cpSync, mkdirSync, mkdtempSync, openSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { Driver } from "./webdriver.mjs";

export class CheckFailed extends Error {}

/** An XPath string literal for any text (XPath 1.0 has no escapes). */
export function lit(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat('${text.split("'").join(`', "'", '`)}')`;
}

/** Elements whose own visible text, blanks collapsed, is exactly `text`. */
export function exactText(text, tag = "*") {
  return `//${tag}[normalize-space(.)=${lit(text)}]`;
}

/** The innermost elements whose text contains `text`. */
export function containsText(text, tag = "*") {
  return `//${tag}[contains(normalize-space(.), ${lit(text)}) and not(.//*[contains(normalize-space(.), ${lit(text)})])]`;
}

export class Journey {
  constructor({ name, app, resources, data, out, log }) {
    this.name = name;
    this.app = app;
    this.resources = resources;
    this.data = data; // the generated test data
    this.out = out;
    this.log = log;
    this.work = mkdtempSync(join(tmpdir(), `olvix-e2e-${name}-`));
    this.dataHome = join(this.work, "xdg-data");
    this.appData = join(this.dataHome, "ru.corvanti.olvix");
    this.binary = app;
    this.lang = null; // LANG for the program, else the one of the run (UTF-8) or C.UTF-8
    this.driver = null;
    this.session = null;
    this.screenshots = [];
    this.notes = [];
  }

  /**
   * The program and a copy of its resources in a folder of this journey, laid out as an
   * install prefix (bin/, share/corvanti-olvix/): the program finds its resources from where
   * it lies, so the journey may change them.
   */
  installTree() {
    const prefix = join(this.work, "install");
    const bin = join(prefix, "bin");
    const share = join(prefix, "share", "corvanti-olvix");
    mkdirSync(bin, { recursive: true });
    this.binary = join(bin, basename(this.app));
    copyFileSync(this.app, this.binary);
    cpSync(this.resources, share, { recursive: true });
    return share;
  }

  /** Starts the program under the driver (a new driver for a new start). */
  async start() {
    if (this.session) throw new Error("the program is already running");
    // Both clients point at a closed loopback port: the silent update check and the map
    // server must not reach out from a test.
    const config = join(this.work, "test-config.json");
    writeFileSync(
      config,
      JSON.stringify({
        updateEndpoint: "https://127.0.0.1:9/api/olvix/updates/latest.json",
        mapServers: ["https://127.0.0.1:9"],
      }),
    );
    const env = {
      ...process.env,
      XDG_DATA_HOME: this.dataHome,
      // Caches only (Mesa's shader cache among them), shared by the journeys to save time.
      XDG_CACHE_HOME: join(this.out, "cache"),
      XDG_CONFIG_HOME: join(this.work, "xdg-config"),
      LANG: this.lang ?? (process.env.LANG && /utf-?8/i.test(process.env.LANG) ? process.env.LANG : "C.UTF-8"),
    };
    const log = openSync(join(this.work, "driver.log"), "a");
    this.driver = await Driver.start({ env, log });
    this.session = await this.driver.session(this.binary, ["--automation", `--test-config=${config}`]);
    await this.session.setScriptTimeout(300000);
    return this.session;
  }

  /** Closes the program the way the driver does; the 404 of a gone browser is fine. */
  async stop() {
    if (this.session) {
      try {
        await this.session.delete();
      } catch (failure) {
        this.note(`session delete: ${failure.message}`);
      }
      this.session = null;
    }
    if (this.driver) {
      await this.driver.stop();
      this.driver = null;
    }
  }

  async restart() {
    await this.stop();
    // The program ends with its window; give the process a moment to let go of its files.
    await sleep(300);
    return this.start();
  }

  cleanup() {
    // The program's web process may still be closing its files for a moment.
    try {
      rmSync(this.work, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (failure) {
      this.note(`left ${this.work}: ${failure.message}`);
    }
  }

  note(text) {
    this.notes.push(text);
    this.log?.(`      · ${text}`);
  }

  check(ok, what) {
    if (!ok) throw new CheckFailed(what);
    this.log?.(`      ok ${what}`);
  }

  // ---- finding and waiting

  async waitFor(probe, what, timeoutMs = 20000, everyMs = 100) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      try {
        last = await probe();
        if (last) return last;
      } catch (failure) {
        last = failure;
      }
      if (Date.now() > deadline) {
        const detail = last instanceof Error ? ` (${last.message})` : "";
        throw new CheckFailed(`timed out after ${timeoutMs} ms waiting for ${what}${detail}`);
      }
      await sleep(everyMs);
    }
  }

  /** The first displayed element for an XPath, waited for. */
  async el(xpath, what = xpath, timeoutMs) {
    return this.waitFor(
      async () => {
        for (const e of await this.session.findAll(xpath)) if (await e.displayed()) return e;
        return null;
      },
      what,
      timeoutMs,
    );
  }

  async present(xpath) {
    for (const e of await this.session.findAll(xpath)) if (await e.displayed()) return true;
    return false;
  }

  async waitGone(xpath, what, timeoutMs) {
    await this.waitFor(async () => !(await this.present(xpath)), `${what} to go`, timeoutMs);
  }

  /** Waits until some displayed element's text contains `text`. */
  async seeText(text, timeoutMs) {
    return this.el(containsText(text), `the text «${text}»`, timeoutMs);
  }

  /** Waits until the rendered text of the page (what innerText gives) holds `text`. */
  async shows(text, timeoutMs) {
    await this.waitFor(
      async () => (await this.pageText()).replace(/\s+/g, " ").includes(text),
      `the page to show «${text}»`,
      timeoutMs,
    );
  }

  async button(label, timeoutMs) {
    // By its visible text, or by its accessible name where it shows only a sign.
    const l = lit(label);
    return this.el(`//button[normalize-space(.)=${l} or @aria-label=${l}]`, `the button «${label}»`, timeoutMs);
  }

  async click(label, timeoutMs) {
    const b = await this.button(label, timeoutMs);
    await this.waitFor(() => b.enabled(), `the button «${label}» enabled`, timeoutMs);
    await b.click();
    return b;
  }

  /** Waits until the step bar shows `label` as the current step (the frame's view). */
  async currentStep(label, timeoutMs) {
    return this.el(
      `//nav[@aria-label='Шаги']//button[@aria-current='step'][.//text()[normalize-space(.)=${lit(label)}]]`,
      `the current step «${label}»`,
      timeoutMs,
    );
  }

  /** The input of a field by its caption (a label element or the text before the control). */
  async field(caption, tag = "input") {
    const xpath =
      `//label[.//text()[normalize-space(.)=${lit(caption)}]]//${tag}` +
      ` | //*[normalize-space(text())=${lit(caption)}]/following::${tag}[1]`;
    return this.el(xpath, `the field «${caption}»`);
  }

  /** The text of the whole page as the user sees it. */
  pageText() {
    return this.session.execute("return document.body.innerText;");
  }

  // ---- the bridge, as the page uses it

  /** Calls the native side through the page's bridge; answers {ok, value} or {ok:false, error}. */
  async bridge(name, args = {}) {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.webkit.messageHandlers.olvix.postMessage({name: arguments[0], args: arguments[1]})
         .then((r) => done(JSON.parse(r)), (e) => done({ok: false, error: String(e)}));`,
      [name, args],
    );
  }

  async command(name, args = {}) {
    const answer = await this.bridge(name, args);
    if (!answer.ok) throw new CheckFailed(`${name} failed: ${answer.error}`);
    return answer.value;
  }

  /** The next native dialogs answer these values instead of opening. */
  async dialogAnswers(...answers) {
    await this.command("test.dialog_answers", { answers });
  }

  // ---- screenshots

  /** Lets the page paint what the DOM already holds: the driver's picture lags a frame or two. */
  async settle(ms = 150) {
    await this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, arguments[0])));`,
      [ms],
    );
  }

  async shot(step) {
    await this.settle();
    const png = await this.session.screenshot();
    const dir = join(this.out, "screenshots");
    mkdirSync(dir, { recursive: true });
    const file = join(dir, `${this.name}-${step}.png`);
    writeFileSync(file, png);
    this.screenshots.push(file);
    return file;
  }
}
