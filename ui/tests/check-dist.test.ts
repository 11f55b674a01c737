// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { checkDist, mapRows, MAX_APP_CHUNK_BYTES } from "../tools/check-dist.mjs";

const SCRIPT = "/assets/app-AbCd1234.js";
const STYLE = "/assets/style-EfGh5678.css";
const WORKER = "/assets/maplibre-gl-worker-CY9IYS59.js";

const INDEX = (script = SCRIPT, style = STYLE) => `<!doctype html>
<html lang="ru">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>Corvanti Olvix</title>
    <script type="module" crossorigin src="${script}"></script>
    <link rel="stylesheet" crossorigin href="${style}">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>`;

const dirs: string[] = [];
afterEach(() => {
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
});

// A build folder with the table's files, changed by `edit` (path → content, null removes).
function dist(edit: Record<string, string | null> = {}, withMap = true): string {
  const root = mkdtempSync(join(tmpdir(), "olvix-dist-"));
  dirs.push(root);
  const files: Record<string, string | null> = {
    "/index.html": INDEX(),
    [SCRIPT]: `const w = new URL("${WORKER.slice(1)}", import.meta.url);`,
    [STYLE]: "body{margin:0}",
    [WORKER]: "self.onmessage=()=>{}",
    "/logo.svg": '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 54"></svg>',
    ...(withMap ? Object.fromEntries(mapRows().map((p) => [p, "x"])) : {}),
    ...edit,
  };
  for (const [path, content] of Object.entries(files)) {
    if (content === null) continue;
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), content);
  }
  return root;
}

describe("check-dist", () => {
  it("accepts exactly the table's 35 files", () => {
    const result = checkDist(dist());
    expect(result.problems).toEqual([]);
    expect(result.files).toHaveLength(35);
  });

  it("accepts the five files alone while the map rows are pending, and not otherwise", () => {
    expect(checkDist(dist({}, false), { mapPending: true }).problems).toEqual([]);
    expect(checkDist(dist({}, false)).problems).toHaveLength(mapRows().length);
  });

  it.each<[string, Record<string, string | null>, RegExp]>([
    ["an extra file", { "/assets/extra.txt": "x" }, /extra file \/assets\/extra\.txt/],
    ["an extra file at the root", { "/favicon.ico": "x" }, /extra file \/favicon\.ico/],
    ["a second JS chunk", { "/assets/vendor-Zz9Yy8Xx.js": "x" }, /expected one app script/],
    ["a second style sheet", { "/assets/map-Zz9Yy8Xx.css": "x" }, /expected one style sheet/],
    ["no worker", { [WORKER]: null }, /expected one maplibre-gl-worker/],
    ["a missing glyph range", { "/map/fonts/Noto Sans Italic/0-255.pbf": null }, /missing \/map\/fonts\/Noto Sans Italic\/0-255\.pbf/],
    ["no logo", { "/logo.svg": null }, /missing \/logo\.svg/],
    ["a logo of another size", { "/logo.svg": '<svg viewBox="0 0 32 32"></svg>' }, /64 × 54/],
    ["a start page naming another script", { "/index.html": INDEX("/assets/app-Other000.js") }, /exactly the app script/],
    ["a start page without the style sheet", { "/index.html": INDEX().replace(/<link[^>]*>/, "") }, /exactly the style sheet/],
    ["a start page in English", { "/index.html": INDEX().replace('lang="ru"', 'lang="en"') }, /language ru/],
    ["an app that names another worker", { [SCRIPT]: "maplibre-gl-worker-OLD00000.js" }, /does not name the worker/],
    ["an app chunk too big", { [SCRIPT]: `${WORKER.slice(8)}`.padEnd(MAX_APP_CHUNK_BYTES + 1, " ") }, /app chunk is/],
  ])("fails on %s", (_name, edit, problem) => {
    const { problems } = checkDist(dist(edit));
    expect(problems.join("\n")).toMatch(problem);
  });
});
