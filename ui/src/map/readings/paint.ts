// paint.ts: what the reading layer draws at a zoom: the same ramps, colours and level steps as
// the circle and heatmap layers they replace, evaluated here once a frame for the shaders.
import { LEVEL_COLOURS } from "../../format";
import type { Levels } from "../../records";

/** Linear over the zoom between the stops (zoom, value, zoom, value…), flat outside them. */
export function ramp(zoom: number, ...stops: number[]): number {
  if (zoom <= stops[0]!) return stops[1]!;
  for (let k = 2; k < stops.length; k += 2) {
    if (zoom <= stops[k]!) {
      const z0 = stops[k - 2]!;
      const v0 = stops[k - 1]!;
      return v0 + ((zoom - z0) / (stops[k]! - z0)) * (stops[k + 1]! - v0);
    }
  }
  return stops[stops.length - 1]!;
}

export const validRadius = (zoom: number) => ramp(zoom, 12, 2.5, 19, 6);
export const invalidRadius = (zoom: number) => ramp(zoom, 12, 1.5, 19, 3.5);
/** The white ring of an ordinary reading and the level ring of a slant one. */
export const validStroke = (zoom: number, slant: boolean) => (slant ? ramp(zoom, 12, 1.2, 16, 1.8) : ramp(zoom, 12, 0, 16, 0.8));
export const INVALID_OPACITY = 0.8;

export const heatIntensity = (zoom: number) => ramp(zoom, 12, 0.6, 19, 2);
export const heatRadius = (zoom: number) => ramp(zoom, 12, 6, 16, 18, 19, 40);
export const HEAT_OPACITY = 0.8;

/** The heat weight of a value: over log10(1 + v), 0 → 0, 2 → 0.15, 3 → 0.5, 4.5 → 1. */
export function heatWeight(v: number): number {
  const x = Math.log10(1 + v);
  if (!(x > 0)) return 0;
  return ramp(x, 0, 0, 2, 0.15, 3, 0.5, 4.5, 1);
}

export type Rgba = [number, number, number, number];

/** "#RRGGBB" or "rgba(r,g,b,a)" as straight (not premultiplied) components 0…1. */
export function parseColour(text: string): Rgba {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  if (hex) return [parseInt(hex[1]!, 16) / 255, parseInt(hex[2]!, 16) / 255, parseInt(hex[3]!, 16) / 255, 1];
  const rgba = /^rgba\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*\)$/.exec(text);
  if (rgba) return [Number(rgba[1]) / 255, Number(rgba[2]) / 255, Number(rgba[3]) / 255, Number(rgba[4])];
  throw new Error(`colour ${text}`);
}

export function premultiplied([r, g, b, a]: Rgba, opacity = 1): Rgba {
  const alpha = a * opacity;
  return [r * alpha, g * alpha, b * alpha, alpha];
}

/**
 * The level step of a value as up to three ascending stops over the background colour. A level
 * whose range of values is empty (thresholds that do not ascend) is left out, as the map's colour
 * step does; unused stops lie at infinity.
 */
export function levelStops(levels: Levels): { stops: [number, number, number]; colours: [Rgba, Rgba, Rgba, Rgba] } {
  const extreme = 5 * levels.high;
  const high = Math.min(levels.high, extreme);
  const elevated = Math.min(levels.elevated, high);
  const stops: number[] = [];
  const colours: Rgba[] = [parseColour(LEVEL_COLOURS.background)];
  if (Number.isFinite(elevated) && elevated < high) stops.push(elevated), colours.push(parseColour(LEVEL_COLOURS.elevated));
  if (Number.isFinite(high) && high < extreme) stops.push(high), colours.push(parseColour(LEVEL_COLOURS.high));
  if (Number.isFinite(extreme)) stops.push(extreme), colours.push(parseColour(LEVEL_COLOURS.extreme));
  while (stops.length < 3) stops.push(Infinity), colours.push(colours.at(-1)!);
  return { stops: stops as [number, number, number], colours: colours as [Rgba, Rgba, Rgba, Rgba] };
}

/** The colour of a value by the stops, as the shader picks it. */
export function stepColour(v: number, step: ReturnType<typeof levelStops>): Rgba {
  let colour = step.colours[0];
  for (let k = 0; k < 3; ++k) if (v >= step.stops[k]!) colour = step.colours[k + 1]!;
  return colour;
}

const HEAT_RAMP: Array<[number, string]> = [
  [0, "rgba(46,158,106,0)"],
  [0.2, "rgba(46,158,106,0.5)"],
  [0.45, LEVEL_COLOURS.elevated],
  [0.7, LEVEL_COLOURS.high],
  [1, LEVEL_COLOURS.extreme],
];

/**
 * The heat colours over the density 0…1 as 256 premultiplied RGBA texels: straight components
 * interpolated between the stops, as the map library's heatmap colour ramp is.
 */
export function heatColourRamp(): Uint8Array {
  const stops = HEAT_RAMP.map(([at, colour]) => [at, parseColour(colour)] as const);
  const out = new Uint8Array(256 * 4);
  for (let i = 0; i < 256; ++i) {
    const t = i / 255;
    let k = 1;
    while (k < stops.length - 1 && t > stops[k]![0]) k++;
    const [t0, c0] = stops[k - 1]!;
    const [t1, c1] = stops[k]!;
    const f = Math.max(0, Math.min(1, (t - t0) / (t1 - t0)));
    const c = c0.map((v, j) => v + f * (c1[j]! - v)) as Rgba;
    const a = Math.round(c[3] * 255);
    out[i * 4] = Math.round((Math.round(c[0] * 255) * a) / 255);
    out[i * 4 + 1] = Math.round((Math.round(c[1] * 255) * a) / 255);
    out[i * 4 + 2] = Math.round((Math.round(c[2] * 255) * a) / 255);
    out[i * 4 + 3] = a;
  }
  return out;
}
