#!/usr/bin/env node
// window.mjs: the analysis screen in the real window, timed. Imports a survey into a fresh data
// folder through the bridge, installs a detailed region when asked, opens the survey from the
// sites screen and reports when the map canvas, the hotspots and the readings are drawn (by
// reading the map canvas's pixels), with screenshots of the window in build/e2e-map/window/.
// Not a test step: a measurement. Run inside
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session --
//   node e2e-map/window.mjs --app <corvanti-olvix-automation> --data <make_e2e_data output>
//        [--survey card|big] [--region]
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { Journey } from "../e2e/lib/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "../..");
const { values } = parseArgs({
  options: {
    app: { type: "string" },
    data: { type: "string" },
    survey: { type: "string", default: "big" },
    region: { type: "boolean", default: false },
  },
});
if (!values.app || !values.data) {
  console.error("window.mjs: --app and --data are required");
  process.exit(2);
}
const data = resolve(values.data);
const out = resolve(root, "build/e2e-map/window");
mkdirSync(out, { recursive: true });
const shot = (name) => execFileSync("import", ["-window", "root", join(out, `${values.survey}-${name}.png`)]);

// Canvas pixels (every 16th) in the background level colour and in the hotspot ring colour.
const PROBE = `
  const c = document.querySelector(".maplibregl-canvas");
  if (!c) return null;
  const t = document.createElement("canvas"); t.width = c.width; t.height = c.height;
  const g = t.getContext("2d"); g.drawImage(c, 0, 0);
  const d = g.getImageData(0, 0, t.width, t.height).data;
  const near = (k, r, gg, b) => Math.abs(d[k] - r) < 20 && Math.abs(d[k + 1] - gg) < 20 && Math.abs(d[k + 2] - b) < 20;
  let green = 0, ring = 0;
  for (let k = 0; k < d.length; k += 64) {
    if (near(k, 0x2e, 0x9e, 0x6a)) green++;
    if (near(k, 0xd6, 0x45, 0x45)) ring++;
  }
  return [green, ring];`;

const j = new Journey({
  name: "map-window",
  app: resolve(values.app),
  resources: resolve(root, "app/resources"),
  data,
  out,
  log: () => {},
});
try {
  await j.start();
  const site = await j.command("object_create", { name: "ГРС «Северная»" });
  const survey = await j.command("survey_create", { objectId: site.id, date: "2024-03-07", title: "Облёт" });
  const imported = Date.now();
  await j.command("survey_import", {
    request: { object_id: site.id, survey_id: survey.id, folders: [join(data, values.survey)], files: [], profile_id: null },
  });
  console.log(`import of ${values.survey}: ${Date.now() - imported} ms`);
  if (values.region) {
    const files = readdirSync(join(data, "region")).filter((f) => f.endsWith(".pmtiles"));
    await j.command("maps_import", { paths: files.map((f) => join(data, "region", f)) });
  }
  // The agreement, read to its end and accepted, leads to the sites screen.
  await j.session.execute(
    `const box = document.querySelector("[data-testid='eula-text']");
     box.scrollTop = box.scrollHeight; box.dispatchEvent(new Event("scroll"));`,
  );
  await j.click("Принимаю");
  await j.seeText("ГРС «Северная»", 30000);

  const t0 = Date.now();
  await j.click("Открыть");
  const at = { canvas: null, rings: null, readings: null };
  const shots = new Set();
  while (Date.now() - t0 < 60000 && (at.readings === null || at.rings === null)) {
    const seen = await j.session.execute(PROBE);
    const t = Date.now() - t0;
    if (seen && at.canvas === null) at.canvas = t;
    if (seen && seen[1] > 5 && at.rings === null) at.rings = t;
    if (seen && seen[0] > 20 && at.readings === null) at.readings = t;
    for (const mark of [2000, 4000, 8000])
      if (t >= mark && !shots.has(mark)) {
        shots.add(mark);
        shot(`${mark / 1000}s`);
      }
    await new Promise((done) => setTimeout(done, 500));
  }
  console.log(
    `after the click: map canvas ${at.canvas} ms, hotspot red ${at.rings} ms, readings ${at.readings} ms (sampled every 0.5 s)`,
  );
  shot("drawn");
  // What the act gets when the map closes: the canvas as a JPEG, readable in WebKit too.
  const picture = await j.session.execute(
    `const url = document.querySelector(".maplibregl-canvas").toDataURL("image/jpeg", 0.9);
     return [url.slice(0, 23), url.length];`,
  );
  console.log(`map picture: ${picture[0]}… (${picture[1]} characters)`);
  const hotspot = await j.present("//button[.//text()[contains(., 'точ')]]");
  if (hotspot) {
    await (await j.el("(//button[.//text()[contains(., 'точ')]])[1]", "a hotspot")).click();
    await new Promise((done) => setTimeout(done, 3000));
    shot("hotspot");
  }
  console.log(`screenshots in ${out}`);
} finally {
  await j.stop();
  j.cleanup();
}
