// render.mjs: the tools' own look at the result. Serves the glyphs, the sprite, the base style
// and the overview archive's tiles on 127.0.0.1, opens a bare MapLibre page in headless
// Chromium and saves a screenshot of each view, to be looked at by a person. Not part of the
// page and not run by the checks.
//
//   node basemap/render.mjs [output folder]        (from ui/tools; needs Debian's chromium and
//                                                   the page's npm ci for maplibre-gl)
import { PMTiles } from "pmtiles";
import { chromium } from "playwright-core";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync } from "node:zlib";
import { fail } from "./debian.mjs";
import { baseStyle } from "./style.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const publicDir = resolve(here, "..", "..", "public");
const maplibreDir = resolve(here, "..", "..", "node_modules", "maplibre-gl", "dist");
const archivePath = resolve(here, "..", "..", "..", "app", "resources", "maps", "overview.pmtiles");
const outDir = resolve(process.argv[2] ?? "/tmp/olvix-basemap-render");

const VIEWS = [
  { name: "russia-z3", center: [90, 62], zoom: 3 },
  { name: "moscow-z4", center: [37.6, 55.75], zoom: 4 },
  { name: "moscow-z6", center: [37.6, 55.75], zoom: 6 },
  { name: "siberia-z4", center: [85, 55], zoom: 4 },
  { name: "volga-z5", center: [48, 53], zoom: 5 },
  { name: "caucasus-z5", center: [45, 42], zoom: 5 },
  { name: "chukotka-z5", center: [178, 66], zoom: 5 },
  { name: "world-z1", center: [60, 45], zoom: 1 },
  { name: "north-america-z3", center: [-95, 45], zoom: 3 },
  { name: "moscow-z9", center: [37.6, 55.75], zoom: 9 },
];

function toArrayBuffer(b) {
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength);
}

class BufferSource {
  constructor(bytes) {
    this.bytes = bytes;
  }
  getKey() {
    return "overview";
  }
  async getBytes(offset, length) {
    return { data: toArrayBuffer(this.bytes.subarray(offset, offset + length)) };
  }
}

const TYPES = { ".pbf": "application/x-protobuf", ".json": "application/json", ".png": "image/png", ".mjs": "text/javascript", ".js": "text/javascript", ".css": "text/css", ".html": "text/html" };

function page(origin) {
  const style = baseStyle(origin, `${origin}/tiles/overview/{z}/{x}/{y}`, `${origin}/tiles/detail/{z}/{x}/{y}`);
  return `<!doctype html><html lang="ru"><head><meta charset="utf-8">
<link rel="stylesheet" href="/maplibre/maplibre-gl.css">
<style>html,body,#map{margin:0;width:100%;height:100%}</style></head><body><div id="map"></div>
<script type="module">
import { Map, setWorkerUrl } from "/maplibre/maplibre-gl.mjs";
setWorkerUrl("/maplibre/maplibre-gl-worker.mjs");
const view = JSON.parse(new URLSearchParams(location.search).get("view"));
const map = new Map({ container: "map", style: ${JSON.stringify(style)}, center: view.center, zoom: view.zoom, attributionControl: { compact: false }, fadeDuration: 0 });
window.errors = [];
map.on("error", (e) => window.errors.push(String(e.error?.message ?? e.error)));
map.on("idle", () => { window.idle = true; });
</script></body></html>`;
}

async function main() {
  if (!existsSync(join(maplibreDir, "maplibre-gl.mjs"))) fail(`no maplibre-gl in ${maplibreDir}: run npm ci in ui/`);
  const archive = new PMTiles(new BufferSource(readFileSync(archivePath)), undefined, async (buf, compression) =>
    compression === 2 ? toArrayBuffer(gunzipSync(Buffer.from(buf))) : buf,
  );
  const requests = { tiles: 0, missing: [] };
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const path = decodeURIComponent(url.pathname);
    const send = (status, type, body) => {
      res.writeHead(status, { "content-type": type });
      res.end(body);
    };
    if (path === "/") return send(200, "text/html", page(`http://${req.headers.host}`));
    const tile = /^\/tiles\/(overview|detail)\/(\d+)\/(\d+)\/(\d+)$/.exec(path);
    if (tile) {
      requests.tiles++;
      if (tile[1] !== "overview") return send(204, "application/x-protobuf", "");
      const got = await archive.getZxy(Number(tile[2]), Number(tile[3]), Number(tile[4]));
      if (!got) return send(204, "application/x-protobuf", "");
      return send(200, "application/x-protobuf", Buffer.from(got.data)); // already inflated by the reader
    }
    const [root, rest] = path.startsWith("/maplibre/") ? [maplibreDir, path.slice(10)] : [publicDir, path.slice(1)];
    const file = normalize(join(root, rest));
    if (!file.startsWith(root) || !existsSync(file)) {
      requests.missing.push(path);
      return send(404, "text/plain", "not found");
    }
    send(200, TYPES[extname(file)] ?? "application/octet-stream", readFileSync(file));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const args = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--use-gl=swiftshader", "--enable-unsafe-swiftshader", "--use-angle=swiftshader"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args });
  mkdirSync(outDir, { recursive: true });
  try {
    const tab = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    for (const view of VIEWS) {
      await tab.goto(`${origin}/?view=${encodeURIComponent(JSON.stringify(view))}`);
      await tab.waitForFunction(() => window.idle === true, null, { timeout: 60000 });
      const errors = await tab.evaluate(() => window.errors);
      const shot = join(outDir, `${view.name}.png`);
      await tab.screenshot({ path: shot });
      console.log(`${shot}${errors.length ? `  errors: ${errors.join("; ")}` : ""}`);
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`tiles asked: ${requests.tiles}; files not found: ${requests.missing.length ? requests.missing.join(", ") : "none"}`);
}

await main();
