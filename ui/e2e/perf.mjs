#!/usr/bin/env node
// perf.mjs: a big survey (10 flights, 300 photos; 200 000 readings unless --readings says how
// many) opened in the real, software-rendered window. Not a timed test: it measures and prints,
// for scripts/bench.
//
//   node perf.mjs --app <automation build> --resources <app/resources> --data <generated data> --out <folder>
//                 [--readings N]
//
// Stages, all in the page's own clock (performance.now):
//   open → answer    the click on "Открыть" to the reply of survey_analyze (the store's request)
//   answer → drawn   the reply to the first frame of the map canvas that shows the readings in
//                    their level colour and the hotspot rings
//   answer → idle    the reply to the last change of the canvas before it stays still for 1.5 s
//   page blocked     the sum of the page thread's gaps over 50 ms from the reply to the still
//                    picture, and the longest
//   pan frame        the median frame of a 2 s drag across the map
//   tooltip          a pointer move onto a hotspot to its tooltip
//   click → panel    a click on a hotspot to the side panel showing "Очаг № {n}"
//   flight filter    choosing all flights to the changed picture; the same back
//   heat switch      "Тепловая карта" to the changed picture
// and the reply's size and the web process's peak resident memory (VmHWM): before the survey
// opens, once it is drawn (before this script reads anything back), and at the end.
// OLVIX_PERF_KEEP_NO_REPLY=1 stops once the survey is drawn, keeping no copy of the reply in the
// page: the peak of opening as a user's page has it (the checks after need the reply).
// Every shown hotspot is then found under the pointer through the map's own hover (its
// tooltip "Очаг № {n}: пик …" comes from the rendered features at that pixel).
import { execFileSync } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { parseArgs } from "node:util";
import { containsText, Journey } from "./lib/harness.mjs";
import { acceptAgreement, bannerBottom, descendants, fitCamera, surveyRow, toScreen } from "./lib/steps.mjs";

const { values } = parseArgs({
  options: {
    app: { type: "string" },
    resources: { type: "string" },
    data: { type: "string" },
    out: { type: "string" },
    readings: { type: "string", default: "200000" },
  },
});
const READINGS = Number(values.readings);
// 200 000 readings are in the journeys' data; another size is written once beside it.
let surveyFolder = join(resolve(values.data), "big");
if (READINGS !== 200000) {
  surveyFolder = join(dirname(resolve(values.data)), `perf-${READINGS}`);
  if (!existsSync(join(surveyFolder, "data"))) {
    execFileSync(join(dirname(resolve(values.data)), "make_e2e_data"), ["--big", String(READINGS), surveyFolder], { stdio: "inherit" });
  }
}
const j = new Journey({
  name: "perf",
  app: resolve(values.app),
  resources: resolve(values.resources),
  data: resolve(values.data),
  out: resolve(values.out),
  log: (line) => console.log(line),
});

const TITLE = `${READINGS} точек`;

// Installed in the page before the click: times every bridge call, and once the analysis
// arrives, watches the map canvas frame by frame.
const INSTRUMENT = `
  const e2e = (window.__e2e = { calls: [], pointerDowns: [], clicks: [], probe: null, frames: [], gaps: [] });
  // The page thread's gaps: a timer every 10 ms that fires late by more than 50 ms was blocked.
  (function tick(last) {
    setTimeout(() => {
      const now = performance.now();
      if (now - last - 10 > 50) e2e.gaps.push([last, now - last - 10]);
      tick(now);
    }, 10);
  })(performance.now());
  (function frame(now) { e2e.frames.push(now); requestAnimationFrame(frame); })(performance.now());
  const handler = window.webkit.messageHandlers.olvix;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const call = { name: message && message.name, start: performance.now(), end: null, size: null };
    e2e.calls.push(call);
    const reply = post(message);
    reply.then((text) => {
      call.end = performance.now();
      call.size = String(text).length;
      if (call.name === 'survey_analyze') { e2e.reply = window.__perfKeepNoReply ? null : text; startProbe(call.end); }
      // Only the marks are read back from the reply (hotspots, flight 0's box), then it goes.
    });
    return reply;
  };
  document.addEventListener('click', () => e2e.clicks.push(performance.now()), true);
  document.addEventListener('pointerdown', () => e2e.pointerDowns.push(performance.now()), true);
  const near = (r, g, b, c, d) => Math.abs(r - c[0]) + Math.abs(g - c[1]) + Math.abs(b - c[2]) <= d;
  const VALID = [0x2e, 0x9e, 0x6a], HOT = [0xd6, 0x45, 0x45];
  function startProbe(answered) {
    const probe = (e2e.probe = { answered, drawn: null, readings: null, rings: null, lastChange: null, idle: null, frames: 0, counts: null });
    const scratch = document.createElement('canvas');
    let previous = null, quietSince = null;
    function frame(now) {
      const canvas = document.querySelector('[data-testid="survey-map"] canvas');
      if (canvas && canvas.width > 0) {
        probe.frames++;
        const w = canvas.width >> 1, h = canvas.height >> 1;
        scratch.width = w; scratch.height = h;
        const ctx = scratch.getContext('2d', { willReadFrequently: true });
        ctx.drawImage(canvas, 0, 0, w, h);
        const px = ctx.getImageData(0, 0, w, h).data;
        let valid = 0, hot = 0, hash = 0;
        for (let i = 0; i < px.length; i += 4) {
          const r = px[i], g = px[i + 1], b = px[i + 2];
          if (near(r, g, b, VALID, 40)) valid++;
          else if (near(r, g, b, HOT, 40)) hot++;
          hash = (hash * 31 + r * 7 + g * 3 + b) | 0;
        }
        probe.counts = { valid, hot };
        if (probe.readings === null && valid > 200) probe.readings = now;
        if (probe.rings === null && hot > 20) probe.rings = now;
        if (probe.drawn === null && valid > 200 && hot > 20) probe.drawn = now;
        if (hash !== previous) { previous = hash; probe.lastChange = now; quietSince = now; }
        if (probe.drawn !== null && now - quietSince >= 1500) { probe.idle = probe.lastChange; return; }
      }
      if (now - answered > 90000) return;
      requestAnimationFrame(frame);
    }
    requestAnimationFrame(frame);
  }
`;

// A hash of the map canvas at a quarter of its size, as a page function.
const GRAB = `
    const canvas = document.querySelector('[data-testid="survey-map"] canvas');
    const scratch = document.createElement('canvas');
    const grab = () => { scratch.width = canvas.width >> 2; scratch.height = canvas.height >> 2;
      const ctx = scratch.getContext('2d', { willReadFrequently: true });
      ctx.drawImage(canvas, 0, 0, scratch.width, scratch.height);
      const px = ctx.getImageData(0, 0, scratch.width, scratch.height).data; let h = 0;
      for (let i = 0; i < px.length; i += 4) h = (h * 31 + px[i] * 7 + px[i + 1] * 3 + px[i + 2]) | 0; return h; };`;

/**
 * A change made by `act`, timed in the page from its click or change event (whichever comes
 * first) to the first frame of the map that differs; the driver's own round trips stay out.
 */
async function timedChange(j, act, what) {
  await j.session.execute(`
    window.__e2e.changed = null;
    ${GRAB}
    const before = grab();
    const start = () => {
      document.removeEventListener('click', start, true);
      document.removeEventListener('change', start, true);
      const t0 = performance.now();
      (function frame() {
        if (grab() !== before) window.__e2e.changed = { ms: performance.now() - t0 }; else requestAnimationFrame(frame);
      })();
    };
    document.addEventListener('click', start, true);
    document.addEventListener('change', start, true);`);
  await act();
  const { ms } = await j.waitFor(() => j.session.execute("return window.__e2e.changed;"), `the picture after ${what}`, 20000, 20);
  return Math.round(ms);
}

const figures = {};
try {
  await j.start();
  await acceptAgreement(j);
  const site = await j.command("object_create", { name: "Поле 200 000" });
  const created = await j.command("survey_create", { objectId: site.id, date: "2026-07-01", title: TITLE });
  const survey = created;
  const imported = await j.command("survey_import", {
    request: { object_id: site.id, survey_id: survey.id, folders: [surveyFolder], files: [], profile_id: null },
  });
  j.check(imported.report.flights.length === 10, "10 flights imported");
  j.check(imported.report.photos_added === 300, "300 photos imported");

  // A fresh page lists the new site as a user would find it after starting the program.
  await j.session.execute("location.reload();");
  await j.currentStep("Объект", 30000);
  await j.session.execute(INSTRUMENT);
  if (process.env.OLVIX_PERF_KEEP_NO_REPLY) await j.session.execute("window.__perfKeepNoReply = true;");
  // The web process before the survey opens: what the page costs without it.
  figures.webProcessBeforeOpenMiB = Math.round(
    Math.max(0, ...descendants(j.driver.child.pid, "WebKitWebProces").map((p) => p.rssKiB)) / 1024,
  );
  const open = await j.el(`${surveyRow(TITLE)}//button[normalize-space(.)='Открыть']`, "«Открыть» of the big survey");
  await open.click();

  await j.waitFor(
    async () => {
      const p = await j.session.execute("return window.__e2e.probe;");
      if (process.env.OLVIX_E2E_DEBUG) console.log(JSON.stringify(p));
      return p && p.idle !== null;
    },
    "the map to show the analysis and go still",
    150000,
    250,
  );
  // The peak of opening the survey, before this harness reads anything back.
  const webPeak = () =>
    Math.round(Math.max(0, ...descendants(j.driver.child.pid, "WebKitWebProces").map((p) => p.peakKiB)) / 1024);
  figures.webProcessPeakOpenedMiB = webPeak();
  if (process.env.OLVIX_PERF_KEEP_NO_REPLY) throw new Error("stopped after opening, as asked");
  // Read back from the reply without parsing it whole (a second copy of every reading would
  // count in the memory measured): the hotspots and the first flight's readings.
  const measured = await j.session.execute(`
    const e2e = window.__e2e;
    const analyze = e2e.calls.find((c) => c.name === 'survey_analyze');
    const text = e2e.reply;
    e2e.reply = null;
    const slice = (from, to) => { const a = text.indexOf(from); return text.slice(a + from.length, text.indexOf(to, a)); };
    const hotspots = JSON.parse('[' + slice('"hotspots":[', '],"spikes"') + ']');
    const first = JSON.parse('[' + slice('"points":[', ']') + ']');
    const points = (text.match(/"records":\\d+/g) || []).map((m) => Number(m.slice(10)));
    let w = Infinity, s = Infinity, e = -Infinity, n = -Infinity;
    for (const p of first) { w = Math.min(w, p.lon); e = Math.max(e, p.lon); s = Math.min(s, p.lat); n = Math.max(n, p.lat); }
    const box = document.querySelector('[data-testid="survey-map"]').getBoundingClientRect();
    const reading = first[Math.floor(first.length / 2)];
    return { clicked: e2e.clicks[0], analyze, probe: e2e.probe, hotspots, points, bounds0: [w, s, e, n],
             reading: { lon: reading.lon, lat: reading.lat },
             gaps: e2e.gaps.filter(([at, gap]) => at + gap + 10 >= e2e.probe.answered && at <= e2e.probe.idle),
             box: { x: box.x, y: box.y, width: box.width, height: box.height },
             area: document.querySelector('[data-testid="survey-map"]').parentElement.clientHeight };`);
  j.check(measured.box.height > 300 && Math.abs(measured.box.height - measured.area) < 2,
          `the map fills its area (${measured.box.height} of ${measured.area} px)`);
  const { analyze, probe } = measured;
  figures.readings = measured.points.reduce((a, b) => a + b, 0);
  figures.openToAnswerMs = Math.round(analyze.end - measured.clicked);
  figures.analyzeCallMs = Math.round(analyze.end - analyze.start);
  figures.answerToDrawnMs = Math.round(probe.drawn - probe.answered);
  figures.answerToReadingsMs = Math.round(probe.readings - probe.answered);
  figures.answerToRingsMs = Math.round(probe.rings - probe.answered);
  figures.answerToIdleMs = Math.round(probe.idle - probe.answered);
  figures.pageBlockedMs = Math.round(measured.gaps.reduce((sum, [, gap]) => sum + gap, 0));
  figures.longestBlockMs = Math.round(Math.max(0, ...measured.gaps.map(([, gap]) => gap)));
  figures.answerBytes = analyze.size;
  figures.frames = probe.frames;
  await j.shot("01-analysis");

  // With several flights the map opens on the first: its hotspots are the ones shown.
  const shown = measured.hotspots.filter((h) => h.peak_flight === 0);
  // The fit leaves the missing-map banner's height free at the top while it shows.
  const banner = (await bannerBottom(j)) ?? 0;
  const camera = fitCamera(measured.bounds0, measured.box.width, measured.box.height, {
    top: 50 + banner,
    right: 50,
    bottom: 50,
    left: 50,
  });
  let found = 0;
  for (const h of shown) {
    const [x, y] = toScreen(camera, h.lon, h.lat);
    await j.session.pointer(measured.box.x + x, measured.box.y + y);
    try {
      await j.el(containsText(`Очаг № ${h.number}: пик`), `the tooltip of hotspot ${h.number}`, 3000);
      found++;
    } catch (failure) {
      j.note(`hotspot ${h.number} not under the pointer at ${x.toFixed(0)},${y.toFixed(0)}: ${failure.message}`);
    }
  }
  figures.hotspotsShown = shown.length;
  figures.hotspotsFoundUnderPointer = found;

  // Pointer move onto a hotspot → its tooltip, timed in the page.
  const tooltipAt = async (x, y, text) => {
    await j.session.execute(`
      const [text] = arguments;
      window.__e2e.tooltip = null;
      document.addEventListener('mousemove', function once() {
        document.removeEventListener('mousemove', once, true);
        const t0 = performance.now();
        (function poll() {
          const tip = document.querySelector('[data-testid="map-tooltip"]');
          if (tip && tip.textContent.startsWith(text)) window.__e2e.tooltip = { ms: performance.now() - t0 };
          else setTimeout(poll, 1);
        })();
      }, true);`, [text]);
    await j.session.pointer(measured.box.x + x, measured.box.y + y);
    const { ms } = await j.waitFor(() => j.session.execute("return window.__e2e.tooltip;"), `the tooltip «${text}…»`, 10000, 20);
    return ms;
  };
  if (shown.length > 1) {
    const h = shown[1];
    const [x, y] = toScreen(camera, h.lon, h.lat);
    await j.session.pointer(measured.box.x + 5, measured.box.y + measured.box.height - 5);
    figures.tooltipMs = Math.round(await tooltipAt(x, y, `Очаг № ${h.number}: пик`));
  }
  {
    const [x, y] = toScreen(camera, measured.reading.lon, measured.reading.lat);
    await j.session.pointer(measured.box.x + 5, measured.box.y + measured.box.height - 5);
    try {
      figures.readingTooltipMs = Math.round(await tooltipAt(x, y, ""));
    } catch (failure) {
      j.note(`no tooltip over a reading at ${x.toFixed(0)},${y.toFixed(0)}: ${failure.message}`);
    }
  }

  // A click on the first shown hotspot, timed to the filled panel.
  const first = shown[0];
  const [fx, fy] = toScreen(camera, first.lon, first.lat);
  await j.session.execute(`
    const n = arguments[0];
    window.__e2e.panel = null;
    document.addEventListener('pointerdown', function once(ev) {
      document.removeEventListener('pointerdown', once, true);
      const t0 = performance.now();
      const xpath = "//*[normalize-space(.)='Очаг № " + n + "']";
      (function poll() {
        if (document.evaluate(xpath, document, null, 9, null).singleNodeValue) window.__e2e.panel = performance.now() - t0;
        else requestAnimationFrame(poll);
      })();
    }, true);`, [first.number]);
  await j.session.pointer(measured.box.x + fx, measured.box.y + fy, { click: true });
  figures.clickToPanelMs = Math.round(
    await j.waitFor(() => j.session.execute("return window.__e2e.panel;"), "the panel of the clicked hotspot", 20000, 100),
  );
  await j.shot("02-hotspot");

  // A 2 s drag across the map: the median frame while it moves.
  const frameTimes = async (action) => {
    const from = await j.session.execute("return performance.now();");
    await action();
    const to = await j.session.execute("return performance.now();");
    const frames = await j.session.execute(
      "const [a, b] = arguments; return window.__e2e.frames.filter((t) => t >= a && t <= b);", [from, to]);
    const steps = frames.slice(1).map((t, k) => t - frames[k]).sort((a, b) => a - b);
    return steps.length ? steps[Math.floor(steps.length / 2)] : null;
  };
  const cx = measured.box.x + measured.box.width / 2;
  const cy = measured.box.y + measured.box.height / 2;
  const hash = () => j.session.execute(`${GRAB} return grab();`);
  const beforePan = await hash();
  figures.panFrameMs = Math.round(await frameTimes(() => j.session.drag([cx - 200, cy], [cx + 200, cy - 60], 2000)));
  j.check(beforePan !== (await hash()), "the drag moved the map");
  await j.settle(600);

  const chooseFlight = (value) => async () => {
    await j.session.execute(`
      const select = document.querySelector("select[title='Какой полёт показать на карте']");
      const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      setter.call(select, arguments[0]);
      select.dispatchEvent(new Event('change', { bubbles: true }));`, [value]);
  };
  figures.flightFilterAllMs = await timedChange(j, chooseFlight("all"), "all flights");
  await j.settle(600);
  figures.flightFilterOneMs = await timedChange(j, chooseFlight("0"), "flight 1");
  await j.settle(600);
  const press = (label) => async () => (await j.el(`//button[normalize-space(.)='${label}']`, `«${label}»`)).click();
  figures.heatSwitchMs = await timedChange(j, press("Тепловая карта"), "the heat switch");
  await j.settle(600);
  await j.shot("03-heat");
  figures.pointsSwitchMs = await timedChange(j, press("Точки"), "the points switch");

  const web = descendants(j.driver.child.pid, "WebKitWebProces");
  figures.webProcessPeakMiB = Math.round(Math.max(0, ...web.map((p) => p.peakKiB)) / 1024);
  figures.webProcessRssMiB = Math.round(Math.max(0, ...web.map((p) => p.rssKiB)) / 1024);
  figures.openToDrawnMs = figures.openToAnswerMs + figures.answerToDrawnMs;
} catch (failure) {
  figures.error = failure.message;
  try {
    await j.shot("failure");
  } catch {
    // no window left
  }
} finally {
  await j.stop();
  j.cleanup();
}

console.log(`\n== ${READINGS} readings in the window`);
for (const [key, value] of Object.entries(figures)) console.log(`${key.padEnd(28)} ${value}`);
for (const note of j.notes) console.log(`note: ${note}`);
for (const file of j.screenshots) console.log(file);
writeFileSync(join(resolve(values.out), `perf-${READINGS}.json`), JSON.stringify({ figures, notes: j.notes }, null, 2));
process.exit(figures.error ? 1 : 0);
