#!/usr/bin/env node
// run.mjs: runs the end-to-end journeys through the real window, one after another, each in
// its own data folder. Run inside `xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session --`.
//
//   node run.mjs --app <corvanti-olvix-automation> --resources <app/resources> --data <generated data>
//                --out <folder for screenshots and the summary> [--keep] [journey names...]
//
// A journey marked pending (a screen it needs is not in the page yet, or a known fault) that
// fails is reported XFAIL and does not fail the run; one that passes is reported XPASS.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";
import { CheckFailed, Journey } from "./lib/harness.mjs";
import { journeys } from "./journeys/index.mjs";

const { values, positionals } = parseArgs({
  options: {
    app: { type: "string" },
    resources: { type: "string" },
    data: { type: "string" },
    out: { type: "string" },
    keep: { type: "boolean", default: false },
    list: { type: "boolean", default: false },
  },
  allowPositionals: true,
});

if (values.list) {
  for (const j of journeys) console.log(j.name);
  process.exit(0);
}
for (const key of ["app", "resources", "data", "out"])
  if (!values[key]) {
    console.error(`run.mjs: --${key} is required`);
    process.exit(2);
  }

const unknown = positionals.filter((name) => !journeys.some((j) => j.name === name));
if (unknown.length) {
  console.error(`run.mjs: no journey named ${unknown.join(", ")}; known: ${journeys.map((j) => j.name).join(", ")}`);
  process.exit(2);
}
const chosen = positionals.length ? journeys.filter((j) => positionals.includes(j.name)) : journeys;
const out = resolve(values.out);
mkdirSync(out, { recursive: true });

const results = [];
const screenshots = [];
for (const spec of chosen) {
  const started = Date.now();
  console.log(`== ${spec.name}${spec.pending ? ` (pending: ${spec.pending})` : ""}`);
  const journey = new Journey({
    name: spec.name,
    app: resolve(values.app),
    resources: resolve(values.resources),
    data: resolve(values.data),
    out,
    log: (line) => console.log(line),
  });
  let outcome;
  let detail = "";
  try {
    await spec.run(journey);
    outcome = spec.pending ? "XPASS" : "PASS";
  } catch (failure) {
    detail = failure instanceof CheckFailed ? failure.message : failure?.stack ?? String(failure);
    outcome = spec.pending ? "XFAIL" : "FAIL";
    try {
      await journey.shot("failure");
    } catch {
      // no window left to show
    }
  } finally {
    await journey.stop();
    if (!values.keep) journey.cleanup();
    else console.log(`   kept ${journey.work}`);
  }
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`   ${outcome} ${spec.name} in ${seconds} s${detail ? `: ${detail}` : ""}`);
  results.push({ name: spec.name, outcome, seconds: Number(seconds), detail, pending: spec.pending ?? null });
  screenshots.push(...journey.screenshots);
}

console.log("\n== screenshots");
for (const file of screenshots) console.log(file);
console.log("\n== summary");
for (const r of results) console.log(`${r.outcome.padEnd(6)} ${r.name}${r.detail ? ` — ${r.detail.split("\n")[0]}` : ""}`);
writeFileSync(join(out, "summary.json"), JSON.stringify({ results, screenshots }, null, 2));
process.exit(results.some((r) => r.outcome === "FAIL") ? 1 : 0);
