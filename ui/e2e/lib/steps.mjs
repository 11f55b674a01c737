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

/** The camera that fits a box [west, south, east, north] in a width×height map with a padding. */
export function fitCamera(bounds, width, height, padding = 50, maxZoom = 18) {
  const [w, s, e, n] = bounds;
  const [x0, y0] = mercator(w, n);
  const [x1, y1] = mercator(e, s);
  const scale = Math.min((width - 2 * padding) / ((x1 - x0) * 512), (height - 2 * padding) / ((y1 - y0) * 512));
  const zoom = Math.min(Math.log2(scale), maxZoom);
  return { cx: (x0 + x1) / 2, cy: (y0 + y1) / 2, zoom, width, height };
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
