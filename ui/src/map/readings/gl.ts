// gl.ts: the reading layer's WebGL objects: programs, buffers and the textures it draws into,
// made on the first frame and again after a lost context.
import {
  CIRCLE_FRAGMENT,
  CIRCLE_VERTEX,
  COLOUR_FRAGMENT,
  COLOUR_VERTEX,
  COPY_FRAGMENT,
  HEAT_FRAGMENT,
  HEAT_VERTEX,
  LINE_FRAGMENT,
  LINE_VERTEX,
} from "./shaders";
import { heatColourRamp } from "./paint";

export interface Program {
  program: WebGLProgram;
  uniforms: Map<string, WebGLUniformLocation | null>;
}

export interface Target {
  framebuffer: WebGLFramebuffer;
  texture: WebGLTexture;
  width: number;
  height: number;
}

/** A vertex buffer and how many readings it holds, the ones not "ok" first. */
export interface Uploaded {
  buffer: WebGLBuffer;
  count: number;
  invalidCount: number;
}

export interface Gpu {
  gl: WebGL2RenderingContext;
  circle: Program;
  line: Program;
  heat: Program;
  colour: Program;
  copy: Program;
  quad: WebGLBuffer;
  vao: WebGLVertexArrayObject;
  ramp: WebGLTexture;
  floatHeat: boolean;
  /** The readings in drawing order, the thinned copy, the copy of one flight's. */
  full: Uploaded | null;
  thin: Uploaded | null;
  perFlight: Uploaded | null;
  perFlightOf: number | null;
  track: Uploaded | null;
  trackThin: Uploaded | null;
  /** What `full` and the others were made from, and the level the thinned copy was made for. */
  uploaded: unknown;
  thinFor: number | null;
  heatTarget: Target | null;
  picture: Target | null;
  /** What the picture in `picture` shows; null when it must be drawn again. */
  pictureKey: string | null;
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

export function createGpu(gl: WebGL2RenderingContext): Gpu {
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
  const line = compile(gl, LINE_VERTEX, LINE_FRAGMENT, [...SHARED, "u_width", "u_dpr", "u_palette", "u_colour", "u_palette_colours[0]"]);
  const heat = compile(gl, HEAT_VERTEX, HEAT_FRAGMENT, [...SHARED, "u_radius", "u_intensity"]);
  const colour = compile(gl, COLOUR_VERTEX, COLOUR_FRAGMENT, ["u_image", "u_ramp", "u_opacity"]);
  const copy = compile(gl, COLOUR_VERTEX, COPY_FRAGMENT, ["u_image"]);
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
    line,
    heat,
    colour,
    copy,
    quad,
    vao: gl.createVertexArray(),
    ramp,
    floatHeat: gl.getExtension("EXT_color_buffer_float") !== null,
    full: null,
    thin: null,
    perFlight: null,
    perFlightOf: null,
    track: null,
    trackThin: null,
    uploaded: null,
    thinFor: null,
    heatTarget: null,
    picture: null,
    pictureKey: null,
  };
}

function setLinear(gl: WebGL2RenderingContext) {
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
}

export function upload(gl: WebGL2RenderingContext, data: Float32Array, count: number, invalidCount: number): Uploaded {
  const buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
  return { buffer, count, invalidCount };
}

/** Drops every vertex buffer made from the readings (new data, or new levels for `thin`). */
export function dropBuffers(gpu: Gpu, which: Array<"full" | "thin" | "perFlight" | "track" | "trackThin">) {
  for (const key of which) {
    const old = gpu[key];
    if (old) gpu.gl.deleteBuffer(old.buffer);
    gpu[key] = null;
  }
  if (which.includes("perFlight")) gpu.perFlightOf = null;
  gpu.pictureKey = null;
}

/**
 * A texture of the given size to draw into: the heat's (half floats where the context can draw
 * them, to add up many kernels) or the picture's (bytes).
 */
export function target(gpu: Gpu, which: "heatTarget" | "picture", width: number, height: number): Target {
  const gl = gpu.gl;
  const t = gpu[which];
  if (t && t.width === width && t.height === height) return t;
  if (t) {
    gl.deleteFramebuffer(t.framebuffer);
    gl.deleteTexture(t.texture);
  }
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  setLinear(gl);
  if (which === "heatTarget" && gpu.floatHeat) {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16F, width, height, 0, gl.RGBA, gl.HALF_FLOAT, null);
  } else {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
  }
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  gl.bindTexture(gl.TEXTURE_2D, null);
  gpu[which] = { framebuffer, texture, width, height };
  if (which === "picture") gpu.pictureKey = null;
  return gpu[which]!;
}

export function bindQuad(gl: WebGL2RenderingContext, quad: WebGLBuffer) {
  gl.bindBuffer(gl.ARRAY_BUFFER, quad);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.vertexAttribDivisor(0, 0);
}

export function releaseGpu(gpu: Gpu) {
  const gl = gpu.gl;
  for (const p of [gpu.circle, gpu.line, gpu.heat, gpu.colour, gpu.copy]) gl.deleteProgram(p.program);
  gl.deleteBuffer(gpu.quad);
  dropBuffers(gpu, ["full", "thin", "perFlight", "track", "trackThin"]);
  gl.deleteVertexArray(gpu.vao);
  gl.deleteTexture(gpu.ramp);
  for (const t of [gpu.heatTarget, gpu.picture]) {
    if (!t) continue;
    gl.deleteFramebuffer(t.framebuffer);
    gl.deleteTexture(t.texture);
  }
}
