#!/usr/bin/env node
// check-dist.mjs: fails unless the page's build holds exactly the files the shell's asset table
// carries: the start page, one script module, one style sheet, MapLibre's worker, the logo and
// the map's glyphs and sprites. Prints every file's size.
//
//   node tools/check-dist.mjs [dist]      (default: $OLVIX_UI_DIST or ui/dist)
//
// The map rows are pending while no file under ui/public/map/ is committed yet (their maker is
// still at work); from the first commit on, every one of them is required.
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

const uiRoot = fileURLToPath(new URL("..", import.meta.url));

/** The largest the minified app chunk may grow. */
export const MAX_APP_CHUNK_BYTES = 2_500_000;

export const FONTS = ["Noto Sans Regular", "Noto Sans Medium", "Noto Sans Italic"];
export const RANGES = ["0-255", "256-511", "768-1023", "1024-1279", "1280-1535", "7680-7935", "8192-8447", "8448-8703"];

const WORKER = /^\/assets\/maplibre-gl-worker-[A-Za-z0-9_-]{8}\.js$/;
const SCRIPT = /^\/assets\/[A-Za-z0-9._-]+\.js$/;
const STYLE = /^\/assets\/[A-Za-z0-9._-]+\.css$/;

/** The map's files of the table, by path. */
export function mapRows() {
  const rows = [];
  for (const font of FONTS) for (const range of RANGES) rows.push(`/map/fonts/${font}/${range}.pbf`);
  rows.push("/map/fonts/OFL.txt");
  for (const name of ["light.json", "light.png", "light@2x.json", "light@2x.png", "LICENSE-tangrams-icons.md"]) {
    rows.push(`/map/sprites/${name}`);
  }
  return rows;
}

function walk(dir, base = dir, out = []) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) walk(path, base, out);
    else out.push("/" + relative(base, path).split(sep).join("/"));
  }
  return out;
}

/**
 * Checks a build folder. Answers the problems found (empty when the build is right), the files
 * by role and their sizes.
 */
export function checkDist(dist, { mapPending = false } = {}) {
  const problems = [];
  if (!existsSync(dist)) return { problems: [`no build folder ${dist}`], files: [], sizes: new Map() };
  const files = walk(dist).sort();
  const sizes = new Map(files.map((f) => [f, statSync(join(dist, f.slice(1))).size]));
  const fixed = new Set(["/index.html", "/logo.svg", ...mapRows()]);

  const workers = files.filter((f) => WORKER.test(f));
  const scripts = files.filter((f) => SCRIPT.test(f) && !WORKER.test(f));
  const styles = files.filter((f) => STYLE.test(f));
  const extra = files.filter((f) => !fixed.has(f) && !workers.includes(f) && !scripts.includes(f) && !styles.includes(f));

  for (const f of extra) problems.push(`extra file ${f}`);
  if (scripts.length !== 1) problems.push(`expected one app script in /assets, found ${scripts.length}: ${scripts.join(", ")}`);
  if (styles.length !== 1) problems.push(`expected one style sheet in /assets, found ${styles.length}: ${styles.join(", ")}`);
  if (workers.length !== 1) problems.push(`expected one maplibre-gl-worker-<hash>.js, found ${workers.length}`);
  for (const f of ["/index.html", "/logo.svg"]) if (!sizes.has(f)) problems.push(`missing ${f}`);
  const missingMap = mapRows().filter((f) => !sizes.has(f));
  if (!mapPending) for (const f of missingMap) problems.push(`missing ${f}`);

  const script = scripts.length === 1 ? scripts[0] : null;
  const style = styles.length === 1 ? styles[0] : null;
  if (sizes.has("/index.html")) {
    const html = readFileSync(join(dist, "index.html"), "utf8");
    const need = [
      [/<html lang="ru">/, 'the document language ru'],
      [/<title>Corvanti Olvix<\/title>/, "the title Corvanti Olvix"],
      [/<meta name="viewport" content="width=device-width, initial-scale=1\.0"/, "the viewport at device width, scale 1.0"],
      [/<body>\s*<div id="root"><\/div>\s*<\/body>/, "an empty #root as the body"],
    ];
    for (const [pattern, what] of need) if (!pattern.test(html)) problems.push(`index.html lacks ${what}`);
    const moduleScripts = [...html.matchAll(/<script type="module"[^>]*src="([^"]+)"/g)].map((m) => m[1]);
    const sheets = [...html.matchAll(/<link rel="stylesheet"[^>]*href="([^"]+)"/g)].map((m) => m[1]);
    if (moduleScripts.length !== 1 || moduleScripts[0] !== script) {
      problems.push(`index.html must load exactly the app script ${script}, loads ${moduleScripts.join(", ") || "none"}`);
    }
    if (sheets.length !== 1 || sheets[0] !== style) {
      problems.push(`index.html must load exactly the style sheet ${style}, loads ${sheets.join(", ") || "none"}`);
    }
    if ((html.match(/<script/g) ?? []).length !== 1) problems.push("index.html must hold one script element");
  }
  if (script) {
    const size = sizes.get(script);
    if (size > MAX_APP_CHUNK_BYTES) problems.push(`the app chunk is ${size} bytes, above ${MAX_APP_CHUNK_BYTES}`);
    const code = readFileSync(join(dist, script.slice(1)), "utf8");
    // The app must name the worker of this very build.
    if (workers.length === 1 && !code.includes(workers[0].slice("/assets/".length))) {
      problems.push(`the app script does not name the worker ${workers[0]}`);
    }
  }
  if (sizes.has("/logo.svg")) {
    const svg = readFileSync(join(dist, "logo.svg"), "utf8");
    if (!/viewBox="0 0 64 54"/.test(svg)) problems.push("logo.svg must be 64 × 54 units");
  }
  return { problems, files, sizes, script, style, worker: workers[0] ?? null, missingMap };
}

// Outside a git checkout nothing can be pending: the map files must all be there.
function mapAssetsCommitted() {
  try {
    return execFileSync("git", ["ls-files", "--", "public/map"], { cwd: uiRoot, encoding: "utf8" }).trim() !== "";
  } catch {
    return true;
  }
}

function main() {
  const dist = process.argv[2] ?? process.env.OLVIX_UI_DIST ?? join(uiRoot, "dist");
  const mapPending = !mapAssetsCommitted();
  const { problems, files, sizes, missingMap } = checkDist(dist, { mapPending });
  for (const f of files) console.log(`${String(sizes.get(f)).padStart(10)}  ${f}`);
  const total = [...sizes.values()].reduce((a, b) => a + b, 0);
  console.log(`${String(total).padStart(10)}  total, ${files.length} files`);
  if (mapPending && missingMap.length) console.log(`pending: ${missingMap.length} map files (none committed under ui/public/map/ yet)`);
  if (problems.length) {
    for (const p of problems) console.error(`check-dist: ${p}`);
    process.exit(1);
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
