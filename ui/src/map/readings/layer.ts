// layer.ts: every reading of the survey drawn by one custom layer of the map, from the typed
// arrays of buffers.ts: the flights' tracks, the readings that are not "ok" (shown on demand),
// the heat of the "ok" ones in heat mode, and the "ok" ones in their level colours in points
// mode, in that order, in the place of the four layers of the style they stand for.
//
// The flight filter, the mode and the levels are uniforms: changing them redraws, never
// rebuilds. The layer draws into a picture of its own and lays that over the map, so a frame the
// map draws for other reasons (a tile arriving, labels fading in) costs one copy, not a million
// readings. One flight alone is drawn from a copy of its own readings. While the camera moves a big
// survey is drawn from a thinned copy; the still picture always shows every reading.
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import { LEVEL_COLOURS } from "../../format";
import type { Levels } from "../../records";
import { FLIGHT_PALETTE } from "../features";
import { flightSubset, STRIDE, thinnedBuffer, thinnedTrack, TRACK_STRIDE, type ReadingBuffers } from "./buffers";
import { bindQuad, createGpu, dropBuffers, releaseGpu, target, upload, type Gpu, type Program, type Uploaded } from "./gl";
import {
  HEAT_OPACITY,
  heatIntensity,
  heatRadius,
  INVALID_OPACITY,
  invalidRadius,
  levelStops,
  parseColour,
  premultiplied,
  validRadius,
  validStroke,
} from "./paint";

export const READING_LAYER_ID = "readings";

/** Above this many readings a moving camera draws the thinned copy. */
export const THIN_ABOVE = 250_000;

export interface ReadingView {
  mode: "points" | "heat";
  showInvalid: boolean;
  flight: number | null;
}

/** The tracks' look: each flight in its colour while all of several are shown, else the one. */
export function trackStyle(flights: number, flight: number | null): { palette: boolean; opacity: number; width: number } {
  return flight !== null || flights <= 1 ? { palette: false, opacity: 0.45, width: 1.2 } : { palette: true, opacity: 0.8, width: 2 };
}

/** The part of a buffer one draw call reads: where it starts and how many readings. */
interface Range {
  buffer: WebGLBuffer;
  first: number;
  count: number;
}

export class ReadingLayer implements CustomLayerInterface {
  readonly id = READING_LAYER_ID;
  readonly type = "custom" as const;
  readonly renderingMode = "2d" as const;

  private map: MapLibreMap | null = null;
  private gpu: Gpu | null = null;
  private buffers: ReadingBuffers | null = null;
  private levels: Levels = { elevated: 100, high: 1000 };
  private view: ReadingView = { mode: "points", showInvalid: false, flight: null };
  /** Counts every change of what is drawn, so that the picture knows it is out of date. */
  private version = 0;
  private readonly onLost = () => {
    // The context's objects are gone with it; the next frame after the restore makes them anew.
    this.gpu = null;
  };
  private readonly repaint = () => this.map?.triggerRepaint();

  /** What the layer draws, as last set. */
  get drawing(): { buffers: ReadingBuffers | null; levels: Levels; view: ReadingView } {
    return { buffers: this.buffers, levels: this.levels, view: this.view };
  }

  onAdd(map: MapLibreMap): void {
    this.map = map;
    map.on("webglcontextlost", this.onLost);
    // The last frame of a movement is the thinned one: the still picture follows it.
    map.on("moveend", this.repaint);
  }

  onRemove(map: MapLibreMap, gl: WebGL2RenderingContext): void {
    map.off("webglcontextlost", this.onLost);
    map.off("moveend", this.repaint);
    if (this.gpu && !gl.isContextLost()) releaseGpu(this.gpu);
    this.gpu = null;
    this.map = null;
  }

  setData(buffers: ReadingBuffers | null): void {
    this.buffers = buffers;
    this.changed();
  }

  setLevels(levels: Levels): void {
    this.levels = { elevated: levels.elevated, high: levels.high };
    this.changed();
  }

  setView(view: ReadingView): void {
    this.view = { ...view };
    this.changed();
  }

  private changed() {
    this.version++;
    this.repaint();
  }

  prerender(gl: WebGL2RenderingContext, options: CustomRenderMethodInput): void {
    const buffers = this.buffers;
    if (this.view.mode !== "heat" || !buffers || buffers.count === buffers.invalidCount) return;
    const gpu = this.ready(gl);
    if (!gpu || gpu.pictureKey === this.pictureKey(gl, options)) return;
    const heat = target(gpu, "heatTarget", Math.max(1, gl.drawingBufferWidth >> 2), Math.max(1, gl.drawingBufferHeight >> 2));
    gl.bindFramebuffer(gl.FRAMEBUFFER, heat.framebuffer);
    gl.viewport(0, 0, heat.width, heat.height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.STENCIL_TEST);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE);
    const zoom = this.zoom();
    const p = gpu.heat;
    gl.useProgram(p.program);
    gl.uniform1f(p.uniforms.get("u_radius")!, heatRadius(zoom));
    gl.uniform1f(p.uniforms.get("u_intensity")!, heatIntensity(zoom));
    this.drawReadings(gpu, p, options, "valid");
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  }

  render(gl: WebGL2RenderingContext, options: CustomRenderMethodInput): void {
    const buffers = this.buffers;
    if (!buffers || buffers.count === 0) return;
    const gpu = this.ready(gl);
    if (!gpu) return;
    // Nothing of the map's depth or stencil applies to a flat picture laid over it.
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.STENCIL_TEST);
    const key = this.pictureKey(gl, options);
    // Where the map draws, read before making the picture's framebuffer binds that one.
    const into = gl.getParameter(gl.FRAMEBUFFER_BINDING) as WebGLFramebuffer | null;
    const viewport = gl.getParameter(gl.VIEWPORT) as Int32Array;
    const picture = target(gpu, "picture", gl.drawingBufferWidth, gl.drawingBufferHeight);
    gl.bindFramebuffer(gl.FRAMEBUFFER, into);
    if (gpu.pictureKey !== key) {
      // The picture's texture must not stay bound while it is drawn into.
      for (const unit of [gl.TEXTURE0, gl.TEXTURE1]) {
        gl.activeTexture(unit);
        gl.bindTexture(gl.TEXTURE_2D, null);
      }
      gl.bindFramebuffer(gl.FRAMEBUFFER, picture.framebuffer);
      gl.viewport(0, 0, picture.width, picture.height);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      this.drawPicture(gpu, options);
      gl.bindFramebuffer(gl.FRAMEBUFFER, into);
      gl.viewport(viewport[0]!, viewport[1]!, viewport[2]!, viewport[3]!);
      gpu.pictureKey = key;
    }
    // Premultiplied over what the map has drawn so far.
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    const p = gpu.copy;
    gl.useProgram(p.program);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, picture.texture);
    gl.uniform1i(p.uniforms.get("u_image")!, 0);
    this.fullScreen(gpu);
  }

  /** The camera and everything else the picture depends on, as one text. */
  private pictureKey(gl: WebGL2RenderingContext, options: CustomRenderMethodInput): string {
    const m = options.defaultProjectionData.mainMatrix as ArrayLike<number>;
    return `${this.version} ${this.thinning() ? 1 : 0} ${gl.drawingBufferWidth}x${gl.drawingBufferHeight} ${Array.prototype.join.call(m, ",")}`;
  }

  private thinning(): boolean {
    return (this.buffers?.count ?? 0) > THIN_ABOVE && this.map?.isMoving() === true;
  }

  private drawPicture(gpu: Gpu, options: CustomRenderMethodInput) {
    const gl = gpu.gl;
    const buffers = this.buffers!;
    const zoom = this.zoom();
    this.drawTracks(gpu, options);
    const c = gpu.circle;
    if (this.view.mode === "points" && this.view.showInvalid && buffers.invalidCount > 0) {
      gl.useProgram(c.program);
      gl.uniform1f(c.uniforms.get("u_radius")!, invalidRadius(zoom));
      gl.uniform2f(c.uniforms.get("u_stroke")!, 0, 0);
      gl.uniform1i(c.uniforms.get("u_levels")!, 0);
      gl.uniform4fv(c.uniforms.get("u_colour")!, premultiplied(parseColour(LEVEL_COLOURS.invalid), INVALID_OPACITY));
      this.drawReadings(gpu, c, options, "invalid");
    }
    if (this.view.mode === "heat" && gpu.heatTarget && buffers.count > buffers.invalidCount) {
      const p = gpu.colour;
      gl.useProgram(p.program);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, gpu.heatTarget.texture);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, gpu.ramp);
      gl.uniform1i(p.uniforms.get("u_image")!, 0);
      gl.uniform1i(p.uniforms.get("u_ramp")!, 1);
      gl.uniform1f(p.uniforms.get("u_opacity")!, HEAT_OPACITY);
      this.fullScreen(gpu);
      gl.activeTexture(gl.TEXTURE0);
    }
    if (this.view.mode === "points" && buffers.count > buffers.invalidCount) {
      const step = levelStops(this.levels);
      gl.useProgram(c.program);
      gl.uniform1f(c.uniforms.get("u_radius")!, validRadius(zoom));
      gl.uniform2f(c.uniforms.get("u_stroke")!, validStroke(zoom, false), validStroke(zoom, true));
      gl.uniform1i(c.uniforms.get("u_levels")!, 1);
      gl.uniform3f(c.uniforms.get("u_stops")!, ...finite(step.stops));
      gl.uniform4fv(c.uniforms.get("u_colours[0]")!, step.colours.flatMap((colour) => premultiplied(colour)));
      this.drawReadings(gpu, c, options, "valid");
    }
  }

  private fullScreen(gpu: Gpu) {
    const gl = gpu.gl;
    gl.bindVertexArray(gpu.vao);
    bindQuad(gl, gpu.quad);
    gl.disableVertexAttribArray(1);
    gl.disableVertexAttribArray(2);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    gl.bindVertexArray(null);
  }

  private zoom(): number {
    return this.map?.getZoom() ?? 0;
  }

  /** The GL objects, made on the first frame and again after a lost context; null if GL fails. */
  private ready(gl: WebGL2RenderingContext): Gpu | null {
    // Objects of a context that was lost are no longer programs of the restored one, whether or
    // not the map told of the loss.
    if (!this.gpu || this.gpu.gl !== gl || !gl.isProgram(this.gpu.circle.program)) {
      try {
        this.gpu = createGpu(gl);
      } catch {
        this.gpu = null;
        return null;
      }
    }
    const gpu = this.gpu;
    if (gpu.uploaded !== this.buffers) {
      dropBuffers(gpu, ["full", "thin", "perFlight", "track", "trackThin"]);
      const b = this.buffers;
      if (b) {
        gpu.full = upload(gl, b.data, b.count, b.invalidCount);
        gpu.track = upload(gl, b.track, b.track.length / TRACK_STRIDE, 0);
      }
      gpu.uploaded = b;
    }
    return gpu;
  }

  /** Where the readings of one part (the ones not "ok", or the "ok" ones) of this frame lie. */
  private range(gpu: Gpu, part: "valid" | "invalid"): Range | null {
    const gl = gpu.gl;
    const buffers = this.buffers!;
    const pick = (u: Uploaded, first: number, end: number): Range | null =>
      end > first ? { buffer: u.buffer, first, count: end - first } : null;
    if (this.thinning()) {
      if (!gpu.thin || gpu.thinFor !== this.levels.elevated) {
        dropBuffers(gpu, ["thin"]);
        const thin = thinnedBuffer(buffers, this.levels);
        gpu.thin = upload(gl, thin.data, thin.count, thin.invalidCount);
        gpu.thinFor = this.levels.elevated;
      }
      const t = gpu.thin;
      return part === "invalid" ? pick(t, 0, t.invalidCount) : pick(t, t.invalidCount, t.count);
    }
    const flight = this.view.flight;
    if (flight !== null) {
      if (!gpu.perFlight || gpu.perFlightOf !== flight) {
        dropBuffers(gpu, ["perFlight"]);
        const one = flightSubset(buffers, flight);
        gpu.perFlight = upload(gl, one.data, one.count, one.invalidCount);
        gpu.perFlightOf = flight;
      }
      const one = gpu.perFlight;
      return part === "invalid" ? pick(one, 0, one.invalidCount) : pick(one, one.invalidCount, one.count);
    }
    const f = gpu.full!;
    return part === "invalid" ? pick(f, 0, f.invalidCount) : pick(f, f.invalidCount, f.count);
  }

  /** Draws one part of the readings with a program whose uniforms of its own are set. */
  private drawReadings(gpu: Gpu, p: Program, options: CustomRenderMethodInput, part: "valid" | "invalid") {
    const range = this.range(gpu, part);
    if (!range) return;
    const gl = gpu.gl;
    this.setFrame(gpu, p);
    gl.bindVertexArray(gpu.vao);
    bindQuad(gl, gpu.quad);
    gl.bindBuffer(gl.ARRAY_BUFFER, range.buffer);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, STRIDE * 4, range.first * STRIDE * 4);
    gl.vertexAttribDivisor(1, 1);
    this.eachWorldCopy(gpu, p, options, () => gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, range.count));
    gl.vertexAttribDivisor(1, 0);
    gl.bindVertexArray(null);
  }

  /** Each flight's line through its readings: in its own colour while all of several are shown. */
  private drawTracks(gpu: Gpu, options: CustomRenderMethodInput) {
    const gl = gpu.gl;
    const buffers = this.buffers!;
    let source = gpu.track;
    let first = 0;
    if (this.thinning()) {
      if (!gpu.trackThin) {
        const thin = thinnedTrack(buffers);
        gpu.trackThin = upload(gl, thin, thin.length / TRACK_STRIDE, 0);
      }
      source = gpu.trackThin;
    }
    if (!source) return;
    let count = source.count;
    const flight = this.view.flight;
    if (flight !== null && source === gpu.track) {
      // The tracks lie in flight order: one flight's is a range of them.
      first = buffers.flightStarts[flight] ?? 0;
      count = (buffers.flightStarts[flight + 1] ?? first) - first;
    }
    if (count < 2) return;
    const paint = trackStyle(buffers.flightStarts.length - 1, flight);
    const p = gpu.line;
    gl.useProgram(p.program);
    this.setFrame(gpu, p);
    gl.uniform1f(p.uniforms.get("u_width")!, paint.width);
    gl.uniform1i(p.uniforms.get("u_palette")!, paint.palette ? 1 : 0);
    gl.uniform4fv(p.uniforms.get("u_colour")!, premultiplied(parseColour(LEVEL_COLOURS.track), paint.opacity));
    gl.uniform4fv(
      p.uniforms.get("u_palette_colours[0]")!,
      FLIGHT_PALETTE.flatMap((colour) => premultiplied(parseColour(colour), paint.opacity)),
    );
    gl.bindVertexArray(gpu.vao);
    bindQuad(gl, gpu.quad);
    gl.bindBuffer(gl.ARRAY_BUFFER, source.buffer);
    for (const [location, next] of [
      [1, 0],
      [2, 1],
    ] as const) {
      gl.enableVertexAttribArray(location);
      gl.vertexAttribPointer(location, 3, gl.FLOAT, false, TRACK_STRIDE * 4, (first + next) * TRACK_STRIDE * 4);
      gl.vertexAttribDivisor(location, 1);
    }
    this.eachWorldCopy(gpu, p, options, () => gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, count - 1));
    gl.vertexAttribDivisor(1, 0);
    gl.vertexAttribDivisor(2, 0);
    gl.disableVertexAttribArray(2);
    gl.bindVertexArray(null);
  }

  /** The uniforms of the frame every reading program has: the pixel scale, the filter. */
  private setFrame(gpu: Gpu, p: Program) {
    const gl = gpu.gl;
    const canvas = gl.canvas as HTMLCanvasElement;
    const cssWidth = canvas.clientWidth || gl.drawingBufferWidth;
    const cssHeight = canvas.clientHeight || gl.drawingBufferHeight;
    gl.uniform2f(p.uniforms.get("u_pixel_to_clip")!, 2 / cssWidth, -2 / cssHeight);
    gl.uniform1f(p.uniforms.get("u_flight")!, this.view.flight ?? -1);
    const dpr = p.uniforms.get("u_dpr");
    if (dpr) gl.uniform1f(dpr, gl.drawingBufferWidth / cssWidth || 1);
  }

  /** Draws once for each copy of the world in view that holds readings. */
  private eachWorldCopy(gpu: Gpu, p: Program, options: CustomRenderMethodInput, draw: () => void) {
    const buffers = this.buffers!;
    for (const wrap of worldCopies(this.map, buffers)) {
      gpu.gl.uniformMatrix4fv(p.uniforms.get("u_matrix")!, false, shifted(options, buffers.originX + wrap, buffers.originY));
      draw();
    }
  }
}

/**
 * Puts the layer back before the layer `before` each time the map restores a lost WebGL
 * context: the map gives back its style but drops its custom layers (their drawing state, the
 * data, levels and view, stays with the layer object). Returns what stops it.
 */
export function restoreAfterContextLoss(map: MapLibreMap, layer: ReadingLayer, before: string): () => void {
  const again = () => {
    if (!map.getLayer(layer.id)) map.addLayer(layer, map.getLayer(before) ? before : undefined);
  };
  const restored = () => {
    if (map.isStyleLoaded()) again();
    else map.once("style.load", again);
  };
  map.on("webglcontextrestored", restored);
  return () => {
    map.off("webglcontextrestored", restored);
  };
}

const finite = (stops: number[]): [number, number, number] =>
  stops.map((s) => (Number.isFinite(s) ? s : 3.4e38)) as [number, number, number];

/** The map's matrix for offsets from an origin: M · T(origin), in double precision. */
function shifted(options: CustomRenderMethodInput, x: number, y: number): Float32Array {
  const m = options.defaultProjectionData.mainMatrix as ArrayLike<number>;
  const out = new Float32Array(16);
  for (let i = 0; i < 16; ++i) out[i] = m[i]!;
  for (let r = 0; r < 4; ++r) out[12 + r] = m[r]! * x + m[4 + r]! * y + m[12 + r]!;
  return out;
}

/** The copies of the world in view that hold readings: 0, and its neighbours near the edges. */
function worldCopies(map: MapLibreMap | null, buffers: ReadingBuffers): number[] {
  if (!map) return [0];
  const bounds = map.getBounds();
  const west = (bounds.getWest() + 180) / 360;
  const east = (bounds.getEast() + 180) / 360;
  const out: number[] = [];
  // The readings lie within half a world of the origin; a copy is drawn when its span meets the view.
  for (let wrap = Math.floor(west - 1); wrap <= Math.ceil(east) && out.length < 5; ++wrap) {
    const at = buffers.originX + wrap;
    if (at + 0.5 >= west && at - 0.5 <= east) out.push(wrap);
  }
  return out.length > 0 ? out : [0];
}
