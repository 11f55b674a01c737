// run.mjs: builds the survey map harness, serves it with the map assets and the stand-in overview
// tiles on 127.0.0.1, and checks in headless Chromium (SwiftShader WebGL) that the base map's
// labels and town icons are drawn, that the survey layers draw over it, and that snapshot()
// gives a JPEG data URL. Screenshots go to build/e2e-map/.
//
//   node e2e-map/run.mjs            (from ui/)
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, statSync } from "node:fs";
import { open } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { build } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { chromium } from "playwright-core";
import { PMTiles } from "pmtiles";

const here = dirname(fileURLToPath(import.meta.url));
const ui = resolve(here, "..");
const root = resolve(ui, "..");
const out = resolve(root, "build/e2e-map");
const overviewPath = resolve(root, "app/resources/maps/overview.pmtiles");
const CHROMIUM = process.env.OLVIX_CHROMIUM ?? "/usr/bin/chromium";

const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
};

// --- the harness, built as the page is built ---------------------------------------------
const dist = mkdtempSync(join(tmpdir(), "olvix-e2e-map-"));
await build({
  configFile: false,
  root: here,
  publicDir: resolve(ui, "public"),
  logLevel: "warn",
  plugins: [react(), tailwindcss()],
  define: { __APP_VERSION__: JSON.stringify("0.0.0-harness") },
  build: { outDir: dist, emptyOutDir: true, target: "es2022", rolldownOptions: { input: [join(here, "harness.html"), join(here, "readings.html")] } },
  worker: { format: "es" },
});

// --- tiles of the stand-in overview, through the npm reader ------------------------------
class FileSource {
  constructor(path, handle) {
    this.path = path;
    this.handle = handle;
  }
  getKey() {
    return this.path;
  }
  async getBytes(offset, length) {
    const buffer = Buffer.alloc(length);
    const { bytesRead } = await this.handle.read(buffer, 0, length, offset);
    return { data: buffer.buffer.slice(buffer.byteOffset, buffer.byteOffset + bytesRead) };
  }
}
const overview = new PMTiles(new FileSource(overviewPath, await open(overviewPath, "r")));

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".png": "image/png",
  ".pbf": "application/x-protobuf",
  ".svg": "image/svg+xml",
};
const counts = { overview: 0, overviewEmpty: 0, detail: 0, glyphs: 0, sprite: 0 };

const server = createServer(async (req, res) => {
  const path = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
  const cors = { "Access-Control-Allow-Origin": "*" };
  const tile = /^\/pmt\/(overview|detail)\/(\d+)\/(\d+)\/(\d+)$/.exec(path);
  if (tile) {
    const [, layer, z, x, y] = tile;
    if (layer === "detail") {
      // No region is installed: answered empty as the pmt scheme does, and every third
      // request fails, which the map must survive.
      counts.detail += 1;
      res.writeHead(counts.detail % 3 === 0 ? 500 : 200, cors).end();
      return;
    }
    const found = await overview.getZxy(Number(z), Number(x), Number(y));
    if (!found) {
      counts.overviewEmpty += 1;
      res.writeHead(200, cors).end();
      return;
    }
    counts.overview += 1;
    let bytes = Buffer.from(found.data);
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) bytes = gunzipSync(bytes);
    res.writeHead(200, { ...cors, "Content-Type": "application/x-protobuf" }).end(bytes);
    return;
  }
  const file = resolve(dist, `.${path === "/" ? "/harness.html" : path}`);
  if (!file.startsWith(dist + sep) || !existsSync(file) || !statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  if (path.startsWith("/map/fonts/")) counts.glyphs += 1;
  if (path.startsWith("/map/sprites/")) counts.sprite += 1;
  res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;

// --- the browser ------------------------------------------------------------------------
const args = [
  "--headless",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--use-gl=angle",
  "--use-angle=swiftshader",
  "--enable-unsafe-swiftshader",
  "--ignore-gpu-blocklist",
];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args });
mkdirSync(out, { recursive: true });
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 600 }, deviceScaleFactor: 1 });
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  // Shown when a wait fails, to say why.
  const consoleLines = [];
  page.on("console", (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  // Nothing leaves the loopback server.
  await page.route("**/*", (route) =>
    route.request().url().startsWith(origin) || route.request().url().startsWith("blob:") || route.request().url().startsWith("data:")
      ? route.continue()
      : route.abort(),
  );
  await page.goto(`${origin}/harness.html`);
  try {
    await page.waitForFunction(() => window.harness?.plainIdle === true && window.harness.api.current !== null, null, {
      timeout: 120000,
    });
  } catch (error) {
    console.error([...consoleLines, ...pageErrors].slice(-30).join("\n"));
    await page.screenshot({ path: join(out, "timeout.png") });
    throw error;
  }
  // The survey map has no idle flag of its own: give it the time the bare one took, and more.
  await page.waitForTimeout(3000);

  const labels = await page.evaluate(() => {
    const map = window.harness.plain;
    const ids = map.getStyle().layers.filter((l) => l.type === "symbol").map((l) => l.id);
    const placed = map.queryRenderedFeatures({ layers: ids });
    const withIcon = placed.filter((f) => f.layer.id === "places_locality");
    return {
      placed: placed.length,
      names: [...new Set(placed.map((f) => f.properties["name:ru"] ?? f.properties.name).filter(Boolean))].slice(0, 12),
      towns: withIcon.length,
      sprite: map.hasImage("townspot") && map.hasImage("capital"),
    };
  });
  check(labels.placed > 0, `the base map places labels (${labels.placed}: ${labels.names.join(", ")})`);
  check(labels.towns > 0, `town labels with their icons are placed (${labels.towns})`);
  check(labels.sprite, "the sprite's townspot and capital icons are loaded");
  check(counts.glyphs > 0 && counts.sprite > 0, `glyph ranges (${counts.glyphs}) and sprite files (${counts.sprite}) were fetched`);
  check(counts.overview > 0, `overview tiles were served (${counts.overview}, ${counts.overviewEmpty} empty)`);

  const plainBox = page.getByTestId("plain");
  const withLabels = await plainBox.screenshot({ path: join(out, "base-labels.png") });
  await page.evaluate(async () => {
    const map = window.harness.plain;
    for (const layer of map.getStyle().layers) if (layer.type === "symbol") map.setLayoutProperty(layer.id, "visibility", "none");
    await new Promise((done) => map.once("idle", done));
  });
  const withoutLabels = await plainBox.screenshot({ path: join(out, "base-no-labels.png") });
  check(!withLabels.equals(withoutLabels), "hiding the symbol layers changes the picture: labels and icons were drawn");

  await page.getByTestId("survey").screenshot({ path: join(out, "survey-map.png") });

  // The map library's own texts are Russian: the zoom buttons and the scale's unit.
  const controls = await page.evaluate(() => {
    const box = document.querySelector('[data-testid="survey"]');
    return {
      zoomIn: box?.querySelector(".maplibregl-ctrl-zoom-in")?.getAttribute("title"),
      zoomOut: box?.querySelector(".maplibregl-ctrl-zoom-out")?.getAttribute("title"),
      scale: box?.querySelector(".maplibregl-ctrl-scale")?.textContent,
    };
  });
  check(controls.zoomIn === "Приблизить" && controls.zoomOut === "Отдалить", `the zoom buttons read «${controls.zoomIn}», «${controls.zoomOut}»`);
  check(/^\d+\s(м|км)$/.test(controls.scale ?? ""), `the scale reads «${controls.scale}»`);

  // The tooltip of hotspot 1, drawn at about (128, 159) of the page with this viewport.
  const tip = page.getByText(/^Очаг № 1: пик 6.000 ppm·m$/);
  let hovered = false;
  for (let dx = -6; dx <= 6 && !hovered; dx += 3) {
    for (let dy = -6; dy <= 6 && !hovered; dy += 3) {
      await page.mouse.move(128 + dx, 159 + dy);
      await page.waitForTimeout(60);
      hovered = await tip.isVisible();
    }
  }
  check(hovered, "hovering hotspot 1 shows «Очаг № 1: пик 6 000 ppm·m»");
  if (hovered) await page.getByTestId("survey").screenshot({ path: join(out, "survey-map-hover.png") });
  await page.mouse.move(1390, 590);
  await page.screenshot({ path: join(out, "harness.png") });

  const snapshot = await page.evaluate(() => window.harness.api.current?.snapshot() ?? null);
  check(typeof snapshot === "string" && snapshot.startsWith("data:image/jpeg;base64,"), "snapshot() gives data:image/jpeg");
  if (typeof snapshot === "string") {
    const jpeg = Buffer.from(snapshot.split(",")[1], "base64");
    writeFileSync(join(out, "snapshot.jpg"), jpeg);
    check(jpeg[0] === 0xff && jpeg[1] === 0xd8 && jpeg.length > 10000, `the snapshot is a JPEG of ${jpeg.length} bytes`);
  }
  // Closer in: the detail tiles are asked from zoom 8, and with no region installed the banner shows
  // from zoom 9.
  await page.evaluate(() => window.harness.api.current?.flyTo(55.6, 38.2, 10));
  await page.waitForTimeout(2500);
  check(
    await page.getByText("Для этого места нет подробной карты — видна только обзорная.").isVisible(),
    "at zoom 10 outside every region the banner shows",
  );
  await page.getByTestId("survey").screenshot({ path: join(out, "survey-map-z10.png") });
  check(counts.detail > 0, `detail tiles were asked (${counts.detail}, every third answered 500)`);
  check(pageErrors.length === 0, `no page errors${pageErrors.length ? `: ${pageErrors.join("; ")}` : ""}`);

  // The reading layer against circle and heatmap layers drawing the same readings.
  await compareReadings(await browser.newPage({ viewport: { width: 1320, height: 500 }, deviceScaleFactor: 1 }));
} finally {
  await browser.close();
  server.close();
  rmSync(dist, { recursive: true, force: true });
}

async function compareReadings(page) {
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(String(error)));
  // WebGL's own complaints (an invalid draw) are faults of the layer too.
  const glErrors = [];
  page.on("console", (message) => {
    if (/GL_INVALID|WebGL: /.test(message.text())) glErrors.push(message.text());
  });
  await page.goto(`${origin}/readings.html`);
  await page.waitForFunction(() => window.readings?.ready() === true, null, { timeout: 60000 });
  // Share of pixels off by more than the tolerance (of 255, the largest channel difference):
  // the circles' soft edges fall a fraction of a pixel apart where the map library rounds
  // positions to its tiles' grid; the heat is summed at quarter size in both.
  const scenes = [
    { zoom: 12, mode: "points", showInvalid: true, flight: null },
    { zoom: 16, mode: "points", showInvalid: true, flight: null },
    { zoom: 19, mode: "points", showInvalid: true, flight: null },
    { zoom: 16, mode: "points", showInvalid: false, flight: 1 },
    { zoom: 12, mode: "heat", showInvalid: true, flight: null },
    { zoom: 16, mode: "heat", showInvalid: false, flight: null },
    { zoom: 19, mode: "heat", showInvalid: false, flight: 0 },
  ];
  for (const scene of scenes) {
    const result = await page.evaluate((s) => window.readings.compare(s, 48), scene);
    const name = `readings-${scene.mode}-z${scene.zoom}${scene.flight === null ? "" : `-flight${scene.flight}`}`;
    await page.screenshot({ path: join(out, `${name}.png`) });
    const share = result.off / Math.max(1, result.coloured);
    check(
      result.coloured > 100 && share <= 0.02,
      `${name}: ${result.off} of ${result.coloured} drawn pixels differ by more than 48 (${(share * 100).toFixed(2)} %, worst ${result.worst})`,
    );
  }
  // A lost WebGL context: the layer makes its buffers anew once the context is back.
  check(await page.evaluate(() => window.readings.loseContext()), "the reading map's context was lost and restored");
  const after = await page.evaluate((s) => window.readings.compare(s, 48), scenes[1]);
  await page.screenshot({ path: join(out, "readings-after-context-loss.png") });
  check(
    after.coloured > 100 && after.off / after.coloured <= 0.02,
    `after a lost context: ${after.off} of ${after.coloured} drawn pixels differ by more than 48`,
  );
  check(glErrors.length === 0, `no WebGL errors${glErrors.length ? `: ${glErrors.slice(0, 3).join("; ")}` : ""}`);
  check(pageErrors.length === 0, `no page errors in the comparison${pageErrors.length ? `: ${pageErrors.join("; ")}` : ""}`);
}

console.log(`screenshots in ${out}`);
if (failures.length) {
  console.error(`${failures.length} check(s) failed`);
  process.exit(1);
}
