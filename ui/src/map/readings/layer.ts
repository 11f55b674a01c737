// layer.ts: every reading of the survey drawn by one custom layer of the map, from the typed
// arrays of buffers.ts: the readings that are not "ok" (shown on demand), the heat of the "ok"
// ones in heat mode, and the "ok" ones in their level colours in points mode, in that order, in
// the place of the three layers of the style they stand for. The flight filter, the mode and the
// levels are uniforms: changing them redraws, never rebuilds. While the camera moves a big
// survey is drawn from a thinned copy; the still picture always shows every reading.
import type { CustomLayerInterface, CustomRenderMethodInput, Map as MapLibreMap } from "maplibre-gl";
import { LEVEL_COLOURS } from "../../format";
import type { Levels } from "../../records";
import { STRIDE, thinnedBuffer, type ReadingBuffers } from "./buffers";
import {
  HEAT_OPACITY,
  heatColourRamp,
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
import { CIRCLE_FRAGMENT, CIRCLE_VERTEX, COLOUR_FRAGMENT, COLOUR_VERTEX, HEAT_FRAGMENT, HEAT_VERTEX } from "./shaders";

export const READING_LAYER_ID = "readings";

/** Above this many readings a moving camera draws the thinned copy. */
export const THIN_ABOVE = 250_000;

export interface ReadingView {
  mode: "points" | "heat";
  showInvalid: boolean;
  flight: number | null;
}

interface Gpu {
  gl: WebGL2RenderingContext;
  circle: Program;
  heat: Program;
  colour: Program;
  quad: WebGLBuffer;
  full: WebGLBuffer | null;
  thin: { buffer: WebGLBuffer; invalidCount: number; count: number } | null;
  uploaded: ReadingBuffers | null;
  thinFor: Levels | null;
  vao: WebGLVertexArrayObject;
  heatTarget: { framebuffer: WebGLFramebuffer; texture: WebGLTexture; width: number; height: number } | null;
  ramp: WebGLTexture;
  floatHeat: boolean;
}

interface Program {
  program: WebGLProgram;
  uniforms: Map<string, WebGLUniformLocation | null>;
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
  private readonly onLost = () => {
    // The context's objects are gone with it; the next frame after the restore makes them anew.
    this.gpu = null;
  };
  private readonly onRestored = () => this.map?.triggerRepaint();
  private readonly onMoveEnd = () => this.map?.triggerRepaint();

  onAdd(map: MapLibreMap): void {
    this.map = map;
    map.on("webglcontextlost", this.onLost);
    map.on("webglcontextrestored", this.onRestored);
    map.on("moveend", this.onMoveEnd);
  }

  onRemove(map: MapLibreMap, gl: WebGL2RenderingContext): void {
    map.off("webglcontextlost", this.onLost);
    map.off("webglcontextrestored", this.onRestored);
    map.off("moveend", this.onMoveEnd);
    if (this.gpu && !gl.isContextLost()) release(this.gpu);
    this.gpu = null;
    this.map = null;
  }

  /** What the layer draws, as last set. */
  get drawing(): { buffers: ReadingBuffers | null; levels: Levels; view: ReadingView } {
    return { buffers: this.buffers, levels: this.levels, view: this.view };
  }

  setData(buffers: ReadingBuffers | null): void {
    this.buffers = buffers;
    this.map?.triggerRepaint();
  }

  setLevels(levels: Levels): void {
    this.levels = { elevated: levels.elevated, high: levels.high };
    this.map?.triggerRepaint();
  }

  setView(view: ReadingView): void {
    this.view = { ...view };
    this.map?.triggerRepaint();
  }

  prerender(gl: WebGL2RenderingContext, options: CustomRenderMethodInput): void {
    if (this.view.mode !== "heat" || !this.buffers || this.buffers.count === this.buffers.invalidCount) return;
    const gpu = this.ready(gl);
    if (!gpu) return;
    const target = heatTarget(gpu, Math.max(1, gl.drawingBufferWidth >> 2), Math.max(1, gl.drawingBufferHeight >> 2));
    gl.bindFramebuffer(gl.FRAMEBUFFER, target.framebuffer);
    gl.viewport(0, 0, target.width, target.height);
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
    this.drawInstances(gpu, p, options, "valid");
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  }

  render(gl: WebGL2RenderingContext, options: CustomRenderMethodInput): void {
    const buffers = this.buffers;
    if (!buffers || buffers.count === 0) return;
    const gpu = this.ready(gl);
    if (!gpu) return;
    const zoom = this.zoom();
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    const c = gpu.circle;
    if (this.view.mode === "points" && this.view.showInvalid && buffers.invalidCount > 0) {
      gl.useProgram(c.program);
      gl.uniform1f(c.uniforms.get("u_radius")!, invalidRadius(zoom));
      gl.uniform2f(c.uniforms.get("u_stroke")!, 0, 0);
      gl.uniform1i(c.uniforms.get("u_levels")!, 0);
      gl.uniform4fv(c.uniforms.get("u_colour")!, premultiplied(parseColour(LEVEL_COLOURS.invalid), INVALID_OPACITY));
      this.drawInstances(gpu, c, options, "invalid");
    }
    if (this.view.mode === "heat" && gpu.heatTarget) {
      const p = gpu.colour;
      gl.useProgram(p.program);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, gpu.heatTarget.texture);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, gpu.ramp);
      gl.uniform1i(p.uniforms.get("u_image")!, 0);
      gl.uniform1i(p.uniforms.get("u_ramp")!, 1);
      gl.uniform1f(p.uniforms.get("u_opacity")!, HEAT_OPACITY);
      gl.bindVertexArray(gpu.vao);
      bindQuad(gl, gpu.quad);
      gl.disableVertexAttribArray(1);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      gl.bindVertexArray(null);
    }
    if (this.view.mode === "points" && buffers.count > buffers.invalidCount) {
      const step = levelStops(this.levels);
      gl.useProgram(c.program);
      gl.uniform1f(c.uniforms.get("u_radius")!, validRadius(zoom));
      gl.uniform2f(c.uniforms.get("u_stroke")!, validStroke(zoom, false), validStroke(zoom, true));
      gl.uniform1i(c.uniforms.get("u_levels")!, 1);
      gl.uniform3f(c.uniforms.get("u_stops")!, ...finite(step.stops));
      gl.uniform4fv(c.uniforms.get("u_colours[0]")!, step.colours.flatMap((colour) => premultiplied(colour)));
      this.drawInstances(gpu, c, options, "valid");
    }
  }

  private zoom(): number {
    return this.map?.getZoom() ?? 0;
  }

  /** The GL objects, made on the first frame and again after a lost context; null if GL fails. */
  private ready(gl: WebGL2RenderingContext): Gpu | null {
    if (!this.gpu || this.gpu.gl !== gl) {
      try {
        this.gpu = create(gl);
      } catch {
        this.gpu = null;
        return null;
      }
    }
    const gpu = this.gpu;
    if (gpu.uploaded !== this.buffers) upload(gpu, this.buffers);
    return gpu;
  }

  /** Draws one part of the buffer (the readings that are not "ok", or the "ok" ones). */
  private drawInstances(gpu: Gpu, p: Program, options: CustomRenderMethodInput, part: "valid" | "invalid") {
    const gl = gpu.gl;
    const buffers = this.buffers!;
    let source: { buffer: WebGLBuffer | null; invalidCount: number; count: number } = {
      buffer: gpu.full,
      invalidCount: buffers.invalidCount,
      count: buffers.count,
    };
    if (buffers.count > THIN_ABOVE && this.map?.isMoving()) source = this.thinned(gpu) ?? source;
    const first = part === "invalid" ? 0 : source.invalidCount;
    const count = part === "invalid" ? source.invalidCount : source.count - source.invalidCount;
    if (count <= 0 || !source.buffer) return;
    const canvas = gl.canvas as HTMLCanvasElement;
    const cssWidth = canvas.clientWidth || gl.drawingBufferWidth;
    const cssHeight = canvas.clientHeight || gl.drawingBufferHeight;
    const dpr = gl.drawingBufferWidth / cssWidth || 1;
    gl.uniform2f(p.uniforms.get("u_pixel_to_clip")!, 2 / cssWidth, -2 / cssHeight);
    gl.uniform1f(p.uniforms.get("u_flight")!, this.view.flight ?? -1);
    const dpr_ = p.uniforms.get("u_dpr");
    if (dpr_) gl.uniform1f(dpr_, dpr);
    gl.bindVertexArray(gpu.vao);
    bindQuad(gl, gpu.quad);
    gl.bindBuffer(gl.ARRAY_BUFFER, source.buffer);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, STRIDE * 4, first * STRIDE * 4);
    gl.vertexAttribDivisor(1, 1);
    for (const wrap of worldCopies(this.map, buffers)) {
      gl.uniformMatrix4fv(p.uniforms.get("u_matrix")!, false, shifted(options, buffers.originX + wrap, buffers.originY));
      gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, count);
    }
    gl.vertexAttribDivisor(1, 0);
    gl.bindVertexArray(null);
  }

  private thinned(gpu: Gpu) {
    const gl = gpu.gl;
    const same = gpu.thinFor && gpu.thinFor.elevated === this.levels.elevated;
    if (!gpu.thin || !same) {
      const thin = thinnedBuffer(this.buffers!, this.levels);
      const buffer = gpu.thin?.buffer ?? gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.bufferData(gl.ARRAY_BUFFER, thin.data, gl.STATIC_DRAW);
      gpu.thin = { buffer, invalidCount: thin.invalidCount, count: thin.count };
      gpu.thinFor = { ...this.levels };
    }
    return gpu.thin;
  }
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

function bindQuad(gl: WebGL2RenderingContext, quad: WebGLBuffer) {
  gl.bindBuffer(gl.ARRAY_BUFFER, quad);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.vertexAttribDivisor(0, 0);
}

function compile(gl: WebGL2RenderingContext, vertex: string, fragment: string, names: string[]): Program {
  const program = gl.createProgram();
  for (const [type, source] of [
    [gl.VERTEX_SHADER, vertex],
    [gl.FRAGMENT_SHADER, fragment],
  ] as const) {
    const shader = gl.createShader(type)!;
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
      throw new Error(`shader: ${gl.getShaderInfoLog(shader) ?? ""}`);
    }
    gl.attachShader(program, shader);
  }
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
    throw new Error(`program: ${gl.getProgramInfoLog(program) ?? ""}`);
  }
  return { program, uniforms: new Map(names.map((n) => [n, gl.getUniformLocation(program, n)])) };
}

const SHARED = ["u_matrix", "u_pixel_to_clip", "u_flight"];

function create(gl: WebGL2RenderingContext): Gpu {
  const circle = compile(gl, CIRCLE_VERTEX, CIRCLE_FRAGMENT, [
    ...SHARED,
    "u_radius",
    "u_stroke",
    "u_dpr",
    "u_levels",
    "u_stops",
    "u_colours[0]",
    "u_colour",
  ]);
  const heat = compile(gl, HEAT_VERTEX, HEAT_FRAGMENT, [...SHARED, "u_radius", "u_intensity"]);
  const colour = compile(gl, COLOUR_VERTEX, COLOUR_FRAGMENT, ["u_image", "u_ramp", "u_opacity"]);
  const quad = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, quad);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  const ramp = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, ramp);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, heatColourRamp());
  setLinear(gl);
  return {
    gl,
    circle,
    heat,
    colour,
    quad,
    full: null,
    thin: null,
    uploaded: null,
    thinFor: null,
    vao: gl.createVertexArray(),
    heatTarget: null,
    ramp,
    floatHeat: gl.getExtension("EXT_color_buffer_float") !== null,
  };
}

function setLinear(gl: WebGL2RenderingContext) {
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
}

function upload(gpu: Gpu, buffers: ReadingBuffers | null) {
  const gl = gpu.gl;
  if (gpu.thin) gl.deleteBuffer(gpu.thin.buffer);
  gpu.thin = null;
  gpu.thinFor = null;
  if (!buffers) {
    if (gpu.full) gl.deleteBuffer(gpu.full);
    gpu.full = null;
  } else {
    gpu.full ??= gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, gpu.full);
    gl.bufferData(gl.ARRAY_BUFFER, buffers.data, gl.STATIC_DRAW);
  }
  gpu.uploaded = buffers;
}

/** The quarter-size texture the heat adds up in: half floats where the context can draw them. */
function heatTarget(gpu: Gpu, width: number, height: number) {
  const gl = gpu.gl;
  const t = gpu.heatTarget;
  if (t && t.width === width && t.height === height) return t;
  if (t) {
    gl.deleteFramebuffer(t.framebuffer);
    gl.deleteTexture(t.texture);
  }
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  setLinear(gl);
  if (gpu.floatHeat) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16F, width, height, 0, gl.RGBA, gl.HALF_FLOAT, null);
  else gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  gpu.heatTarget = { framebuffer, texture, width, height };
  return gpu.heatTarget;
}

function release(gpu: Gpu) {
  const gl = gpu.gl;
  for (const p of [gpu.circle, gpu.heat, gpu.colour]) gl.deleteProgram(p.program);
  gl.deleteBuffer(gpu.quad);
  if (gpu.full) gl.deleteBuffer(gpu.full);
  if (gpu.thin) gl.deleteBuffer(gpu.thin.buffer);
  gl.deleteVertexArray(gpu.vao);
  gl.deleteTexture(gpu.ramp);
  if (gpu.heatTarget) {
    gl.deleteFramebuffer(gpu.heatTarget.framebuffer);
    gl.deleteTexture(gpu.heatTarget.texture);
  }
}
