// webdriver.mjs: the few W3C WebDriver calls the journeys need, over Node's own fetch.
// WebKitWebDriver speaks the standard protocol; nothing here is specific to it but the
// capability that names the program to start (webkitgtk:browserOptions).
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export const Keys = {
  ArrowUp: "\uE013",
  ArrowDown: "\uE015",
  ArrowLeft: "\uE012",
  ArrowRight: "\uE014",
  Enter: "\uE007",
  Tab: "\uE004",
  Escape: "\uE00C",
  Backspace: "\uE003",
  Control: "\uE009",
  Shift: "\uE008",
};

export class WebDriverError extends Error {
  constructor(status, value, what) {
    super(`${what}: ${status} ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.value = value;
  }
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** One WebKitWebDriver process on a loopback port, with the environment its browser inherits. */
export class Driver {
  static async start({ env, log }) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env,
      stdio: ["ignore", log ?? "ignore", log ?? "ignore"],
    });
    const driver = new Driver(port, child);
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        const status = await driver.raw("GET", "/status", undefined, 2000);
        if (status.status === 200) break;
      } catch {
        // not listening yet
      }
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${child.exitCode}`);
      if (Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
      await sleep(50);
    }
    return driver;
  }

  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
  }

  async raw(method, path, body, timeoutMs = 120000) {
    const response = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await response.text();
    let value = null;
    try {
      value = text ? JSON.parse(text).value : null;
    } catch {
      value = text;
    }
    return { status: response.status, value };
  }

  async call(method, path, body, timeoutMs) {
    const { status, value } = await this.raw(method, path, body, timeoutMs);
    if (status !== 200) throw new WebDriverError(status, value, `${method} ${path}`);
    return value;
  }

  /** A session that starts `binary` with `args`; the program's window is the browser. */
  async session(binary, args) {
    const value = await this.call("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    return new Session(this, value.sessionId, value.capabilities);
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    this.child.kill("SIGTERM");
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    const timeout = sleep(5000).then(() => "timeout");
    if ((await Promise.race([ended, timeout])) === "timeout") this.child.kill("SIGKILL");
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  path(rest) {
    return `/session/${this.id}${rest}`;
  }

  call(method, rest, body, timeoutMs) {
    return this.driver.call(method, this.path(rest), body, timeoutMs);
  }

  /** WebKitWebDriver answers 404 once the program is gone; either way the session is over. */
  async delete() {
    const { status, value } = await this.driver.raw("DELETE", this.path(""), undefined, 30000);
    if (status !== 200 && status !== 404) throw new WebDriverError(status, value, "DELETE session");
  }

  async url() {
    return this.call("GET", "/url");
  }

  /** Runs a function body in the page; `arguments` holds `args`. */
  async execute(script, args = []) {
    return this.call("POST", "/execute/sync", { script, args: args.map(wrapArg) });
  }

  /** Runs a function body whose last argument is the callback that ends it. */
  async executeAsync(script, args = [], timeoutMs = 120000) {
    return this.call("POST", "/execute/async", { script, args: args.map(wrapArg) }, timeoutMs + 5000);
  }

  async setScriptTimeout(ms) {
    await this.call("POST", "/timeouts", { script: ms });
  }

  async find(xpath) {
    const found = await this.findAll(xpath);
    return found[0] ?? null;
  }

  async findAll(xpath) {
    const value = await this.call("POST", "/elements", { using: "xpath", value: xpath });
    return value.map((v) => new Element(this, v[ELEMENT]));
  }

  async screenshot() {
    return Buffer.from(await this.call("GET", "/screenshot"), "base64");
  }

  /** Key presses sent to whatever has the focus, as a user types them. */
  async keys(...keys) {
    const actions = [];
    for (const key of keys) actions.push({ type: "keyDown", value: key }, { type: "keyUp", value: key });
    await this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.call("DELETE", "/actions");
  }

  /** A drag with the left button from one point of the viewport to another over `ms`. */
  async drag([x0, y0], [x1, y1], ms) {
    const at = (x, y) => ({ x: Math.round(x), y: Math.round(y), origin: "viewport" });
    const actions = [
      { type: "pointerMove", duration: 0, ...at(x0, y0) },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", duration: ms, ...at(x1, y1) },
      { type: "pointerUp", button: 0 },
    ];
    await this.call("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
    await this.call("DELETE", "/actions");
  }

  /** Keys held down together (a modifier first), then let go in the reverse order: Shift+Tab. */
  async chord(...keys) {
    const actions = [
      ...keys.map((value) => ({ type: "keyDown", value })),
      ...[...keys].reverse().map((value) => ({ type: "keyUp", value })),
    ];
    await this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.call("DELETE", "/actions");
  }

  /** The pointer moved to a point of the viewport and, when asked, clicked there. */
  async pointer(x, y, { click = false } = {}) {
    const actions = [{ type: "pointerMove", duration: 0, x: Math.round(x), y: Math.round(y), origin: "viewport" }];
    if (click) actions.push({ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 });
    await this.call("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
    await this.call("DELETE", "/actions");
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
  }

  toJSON() {
    return { [ELEMENT]: this.id };
  }

  call(method, rest, body) {
    return this.session.call(method, `/element/${this.id}${rest}`, body);
  }

  click() {
    return this.call("POST", "/click", {});
  }

  async type(text) {
    await this.call("POST", "/value", { text });
  }

  async clear() {
    await this.call("POST", "/clear", {});
  }

  text() {
    return this.call("GET", "/text");
  }

  enabled() {
    return this.call("GET", "/enabled");
  }

  displayed() {
    return this.call("GET", "/displayed");
  }

  property(name) {
    return this.call("GET", `/property/${encodeURIComponent(name)}`);
  }

  attribute(name) {
    return this.call("GET", `/attribute/${encodeURIComponent(name)}`);
  }

  rect() {
    return this.call("GET", "/rect");
  }

  async screenshot() {
    return Buffer.from(await this.call("GET", "/screenshot"), "base64");
  }
}

function wrapArg(arg) {
  return arg instanceof Element ? arg.toJSON() : arg;
}
