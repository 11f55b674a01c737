// steps.mjs: steps several journeys share, done the way a user does them, and the arithmetic
// to find a place of the map on the screen.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { lit } from "./harness.mjs";

/** The facts the data generator wrote beside the data. */
export function expectations(j) {
  return JSON.parse(readFileSync(join(j.data, "expect.json"), "utf8"));
}

/** Accepts the agreement on the first start (the shipped text fits its box). */
export async function acceptAgreement(j) {
  const accept = await j.button("Принимаю", 30000);
  await j.waitFor(() => accept.enabled(), "«Принимаю» enabled");
  await accept.click();
  await j.currentStep("Объект", 20000);
}

/** The row of the sites screen's survey table that holds `text`. */
export function surveyRow(text) {
  return `//tr[.//text()[contains(., ${lit(text)})]]`;
}

/** Sends a line of text into a field and leaves it (blur), as typing and tabbing away does. */
export async function typeInto(j, element, text, { clear = true } = {}) {
  if (clear) await element.clear();
  await element.type(text);
}

// ---- the map on the screen: Web Mercator with 512 px tiles, as the map library draws it

function mercator(lon, lat) {
  const x = (lon + 180) / 360;
  const s = Math.sin((lat * Math.PI) / 180);
  const y = 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI);
  return [x, y];
}

/**
 * The camera that fits a box [west, south, east, north] in a width×height map with a padding:
 * one number for all sides or {top, right, bottom, left}. The box's centre lies in the middle
 * of the padded area, as the map library places it.
 */
export function fitCamera(bounds, width, height, padding = 50, maxZoom = 18) {
  const p = typeof padding === "number" ? { top: padding, right: padding, bottom: padding, left: padding } : padding;
  const [w, s, e, n] = bounds;
  const [x0, y0] = mercator(w, n);
  const [x1, y1] = mercator(e, s);
  const scale = Math.min(
    (width - p.left - p.right) / ((x1 - x0) * 512),
    (height - p.top - p.bottom) / ((y1 - y0) * 512),
  );
  const zoom = Math.min(Math.log2(scale), maxZoom);
  const world = 512 * 2 ** zoom;
  return {
    cx: (x0 + x1) / 2 - (p.left - p.right) / 2 / world,
    cy: (y0 + y1) / 2 - (p.top - p.bottom) / 2 / world,
    zoom,
    width,
    height,
  };
}

/** The lower edge of the missing-map banner in the survey map's box, or null while none shows. */
export async function bannerBottom(j) {
  return j.session.execute(`
    const map = document.querySelector('[data-testid="survey-map"]');
    const banner = [...map.parentElement.children].find((d) => d.textContent.includes('Для этого места нет подробной карты'));
    return banner ? banner.getBoundingClientRect().bottom - map.getBoundingClientRect().top : null;`);
}

/** Pixel of a position inside the map's box for a camera. */
export function toScreen(camera, lon, lat) {
  const [x, y] = mercator(lon, lat);
  const world = 512 * 2 ** camera.zoom;
  return [camera.width / 2 + (x - camera.cx) * world, camera.height / 2 + (y - camera.cy) * world];
}

// ---- processes

function children(pid) {
  const out = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/** Processes below `pid` whose command name starts with `name`, with their peak and current memory. */
export function descendants(pid, name) {
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const p = queue.shift();
    for (const c of children(p)) {
      queue.push(c);
      try {
        const status = readFileSync(`/proc/${c}/status`, "utf8");
        const comm = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? "";
        if (comm.startsWith(name)) {
          const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? 0);
          found.push({ pid: c, comm, peakKiB: kb("VmHWM"), rssKiB: kb("VmRSS") });
        }
      } catch {
        // gone meanwhile
      }
    }
  }
  return found;
}

// ---- a site and a survey made through the commands, for journeys that start further on

/** A site and a survey of it, with the card imported (and the route, when asked). */
export async function seedSurvey(j, { name, title = "", date = "2026-06-25", card = true, route = false } = {}) {
  const site = await j.command("object_create", { name });
  const survey = await j.command("survey_create", { objectId: site.id, date, title });
  if (card)
    await j.command("survey_import", {
      request: { object_id: site.id, survey_id: survey.id, folders: [join(j.data, "card")], files: [], profile_id: null },
    });
  if (route)
    await j.command("track_import", {
      objectId: site.id,
      path: join(j.data, "route", "trassa.dxf"),
      options: { crs: { kind: "gauss_kruger", datum: "sk42", zone: 7 }, swap_axes: false },
    });
  return { site, survey };
}

/** Starts the program, accepts the agreement and seeds; the sites list is read afresh. */
export async function startSeeded(j, seeds) {
  await j.start();
  await acceptAgreement(j);
  const made = [];
  for (const seed of seeds) made.push(await seedSurvey(j, seed));
  // A fresh page lists what the commands made, as the next start of the program would.
  await j.session.execute("location.reload();");
  await j.currentStep("Объект", 30000);
  return made;
}

/** "Открыть" on the sites screen's row of a survey. */
export async function openFromList(j, title) {
  const open = await j.el(`${surveyRow(title)}//button[normalize-space(.)='Открыть']`, `«Открыть» of «${title}»`);
  await open.click();
}

/** The survey map's canvas as PNG bytes (the map draws with WebGL and keeps its picture). */
export async function mapCanvas(j) {
  const url = await j.session.execute(
    `const c = document.querySelector('[data-testid="survey-map"] canvas'); return c ? c.toDataURL('image/png') : null;`,
  );
  return url ? Buffer.from(url.split(",")[1], "base64") : null;
}

/**
 * Waits until the map canvas shows readings (their background-level colour) and then stops
 * changing for `quietMs`: the readings' data is prepared off the page's thread, so a still
 * canvas alone may still be waiting for it. Where no background-level reading can show (the
 * heat map, a zoomed-out view, thresholds under every reading) pass `readings: false`: a still
 * canvas is then enough.
 */
export async function mapStill(j, quietMs = 1200, { readings = true, timeoutMs = 30000 } = {}) {
  const still = await j.session.executeAsync(
    `const [quiet, limit, needReadings, done] = arguments;
     let seen = !needReadings;
     const scratch = document.createElement('canvas');
     const started = performance.now();
     let previous = null, since = performance.now();
     (function frame(now) {
       const c = document.querySelector('[data-testid="survey-map"] canvas');
       if (c && c.width) {
         scratch.width = c.width >> 2; scratch.height = c.height >> 2;
         const ctx = scratch.getContext('2d', { willReadFrequently: true });
         ctx.drawImage(c, 0, 0, scratch.width, scratch.height);
         const px = ctx.getImageData(0, 0, scratch.width, scratch.height).data;
         let hash = 0;
         for (let i = 0; i < px.length; i += 4) {
           hash = (hash * 31 + px[i] * 7 + px[i + 1] * 3 + px[i + 2]) | 0;
           if (!seen && Math.abs(px[i] - 0x2e) + Math.abs(px[i + 1] - 0x9e) + Math.abs(px[i + 2] - 0x6a) < 60) seen = true;
         }
         if (hash !== previous) { previous = hash; since = now; }
         if (seen && now - since >= quiet) return done(true);
       }
       if (now - started > limit) return done(false);
       requestAnimationFrame(frame);
     })(performance.now());`,
    [quietMs, timeoutMs, readings],
    timeoutMs,
  );
  // Not a failure by itself (the journey's own checks decide), but worth seeing in the log.
  if (!still) j.log?.(`      (the map did not settle within ${timeoutMs / 1000} s)`);
  return still;
}

/** Share of pixels that differ between two same-sized canvases, compared in the page. */
export async function canvasDifference(j, beforePng) {
  return j.session.executeAsync(
    `const [before, done] = arguments;
     const c = document.querySelector('[data-testid="survey-map"] canvas');
     const img = new Image();
     img.onload = () => {
       const a = document.createElement('canvas'); a.width = c.width; a.height = c.height;
       const ca = a.getContext('2d'); ca.drawImage(img, 0, 0);
       const b = document.createElement('canvas'); b.width = c.width; b.height = c.height;
       const cb = b.getContext('2d'); cb.drawImage(c, 0, 0);
       const pa = ca.getImageData(0, 0, a.width, a.height).data, pb = cb.getImageData(0, 0, b.width, b.height).data;
       let changed = 0;
       for (let i = 0; i < pa.length; i += 4)
         if (Math.abs(pa[i] - pb[i]) + Math.abs(pa[i + 1] - pb[i + 1]) + Math.abs(pa[i + 2] - pb[i + 2]) > 30) changed++;
       done(changed / (pa.length / 4));
     };
     img.onerror = () => done(-1);
     img.src = 'data:image/png;base64,' + before;`,
    [beforePng.toString("base64")],
  );
}

/** The Russian plural form for a count: one (1, 21), few (2–4, 22–24) or many. */
export function plural(n, one, few, many) {
  const tens = n % 100;
  const units = n % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (units === 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}
