// shaders.ts: the reading layer's GLSL. Circles are instanced quads drawn as the map library
// draws its circle layers (a one-pixel soft edge, the ring from one pixel inside the radius);
// the heat is a Gaussian kernel per reading summed into a quarter-size float texture, then
// coloured through the ramp, as its heatmap layers are.

/** Per instance: dx, dy, v, code (flight × 2 + slant); per vertex: the quad's corner. */
const INSTANCE = `
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 a_reading;
uniform mat4 u_matrix;
uniform vec2 u_pixel_to_clip;
uniform float u_flight;

float flightOf(float code) { return floor(code / 2.0 + 0.25); }
float slantOf(float code) { return code - 2.0 * flightOf(code); }
bool filteredOut(float code) { return u_flight >= 0.0 && abs(flightOf(code) - u_flight) > 0.5; }
vec4 hidden() { return vec4(2.0, 2.0, 2.0, 1.0); }
`;

export const CIRCLE_VERTEX = `#version 300 es
precision highp float;
${INSTANCE}
uniform float u_radius;
uniform vec2 u_stroke;          // ring width of an ordinary and of a slant reading
uniform float u_dpr;
uniform bool u_levels;          // level colours ("ok" readings) or the one colour
uniform vec3 u_stops;
uniform vec4 u_colours[4];      // premultiplied
uniform vec4 u_colour;          // premultiplied, opacity included
out vec2 v_extrude;
out float v_blur;
out float v_inner;
out float v_has_stroke;
out vec4 v_fill;
out vec4 v_stroke;

void main() {
  float code = a_reading.w;
  if (filteredOut(code)) { gl_Position = hidden(); return; }
  bool slant = slantOf(code) > 0.5;
  float stroke = u_levels ? (slant ? u_stroke.y : u_stroke.x) : 0.0;
  float size = u_radius + stroke;
  vec4 centre = u_matrix * vec4(a_reading.xy, 0.0, 1.0);
  gl_Position = centre;
  gl_Position.xy += a_corner * size * u_pixel_to_clip * centre.w;
  v_extrude = a_corner;
  v_blur = -1.0 / u_dpr / size;
  v_inner = u_radius / size;
  v_has_stroke = stroke < 0.01 ? 0.0 : 1.0;
  if (u_levels) {
    float v = a_reading.z;
    vec4 level = u_colours[0];
    if (v >= u_stops.x) level = u_colours[1];
    if (v >= u_stops.y) level = u_colours[2];
    if (v >= u_stops.z) level = u_colours[3];
    vec4 white = vec4(1.0);
    v_fill = slant ? white : level;
    v_stroke = slant ? level : white;
  } else {
    v_fill = u_colour;
    v_stroke = u_colour;
  }
}`;

export const CIRCLE_FRAGMENT = `#version 300 es
precision highp float;
in vec2 v_extrude;
in float v_blur;
in float v_inner;
in float v_has_stroke;
in vec4 v_fill;
in vec4 v_stroke;
out vec4 fragColor;

void main() {
  float len = length(v_extrude);
  float opacity_t = smoothstep(0.0, v_blur, len - 1.0);
  float colour_t = v_has_stroke < 0.5 ? 0.0 : smoothstep(v_blur, 0.0, len - v_inner);
  fragColor = opacity_t * mix(v_fill, v_stroke, colour_t);
  if (fragColor.a < 0.5 / 255.0) discard;
}`;

export const HEAT_VERTEX = `#version 300 es
precision highp float;
${INSTANCE}
uniform float u_radius;
uniform float u_intensity;
out vec2 v_extrude;
out float v_weight;

const float ZERO = 1.0 / 255.0 / 16.0;
const float GAUSS_COEF = 0.3989422804014327;

float weightOf(float v) {
  float x = log(1.0 + max(v, 0.0)) / log(10.0);
  if (x <= 0.0) return 0.0;
  if (x <= 2.0) return 0.15 * x / 2.0;
  if (x <= 3.0) return 0.15 + 0.35 * (x - 2.0);
  if (x <= 4.5) return 0.5 + 0.5 * (x - 3.0) / 1.5;
  return 1.0;
}

void main() {
  float code = a_reading.w;
  float weight = weightOf(a_reading.z);
  // Slant readings saw their gas elsewhere: they are left out of the heat.
  if (filteredOut(code) || slantOf(code) > 0.5 || weight <= 0.0) { gl_Position = hidden(); return; }
  float S = sqrt(-2.0 * log(ZERO / weight / u_intensity / GAUSS_COEF)) / 3.0;
  v_extrude = S * a_corner;
  v_weight = weight;
  vec4 centre = u_matrix * vec4(a_reading.xy, 0.0, 1.0);
  gl_Position = centre;
  gl_Position.xy += v_extrude * u_radius * u_pixel_to_clip * centre.w;
}`;

export const HEAT_FRAGMENT = `#version 300 es
precision highp float;
uniform float u_intensity;
in vec2 v_extrude;
in float v_weight;
out vec4 fragColor;
const float GAUSS_COEF = 0.3989422804014327;

void main() {
  float d = -0.5 * 3.0 * 3.0 * dot(v_extrude, v_extrude);
  fragColor = vec4(v_weight * u_intensity * GAUSS_COEF * exp(d), 1.0, 1.0, 1.0);
}`;

export const COLOUR_VERTEX = `#version 300 es
precision highp float;
layout(location = 0) in vec2 a_corner;
out vec2 v_pos;
void main() {
  gl_Position = vec4(a_corner, 0.0, 1.0);
  v_pos = a_corner * 0.5 + 0.5;
}`;

export const COLOUR_FRAGMENT = `#version 300 es
precision highp float;
uniform sampler2D u_image;
uniform sampler2D u_ramp;
uniform float u_opacity;
in vec2 v_pos;
out vec4 fragColor;
void main() {
  float t = texture(u_image, v_pos).r;
  fragColor = texture(u_ramp, vec2(t, 0.5)) * u_opacity;
}`;

/**
 * A track segment per instance, from one reading to the next of the same flight (dx, dy,
 * flight at both ends); the quad's corner per vertex. Butt ends: consecutive segments meet
 * without overlapping, so the translucent line is not darker at its vertices.
 */
export const LINE_VERTEX = `#version 300 es
precision highp float;
layout(location = 0) in vec2 a_corner;   // x: -1 at the start, 1 at the end; y: side -1 / 1
layout(location = 1) in vec3 a_from;
layout(location = 2) in vec3 a_to;
uniform mat4 u_matrix;
uniform vec2 u_pixel_to_clip;
uniform float u_flight;
uniform float u_width;
uniform float u_dpr;
uniform bool u_palette;
uniform vec4 u_colour;
uniform vec4 u_palette_colours[6];
out float v_side;
out float v_half;
out vec4 v_colour;

void main() {
  // A flight's last reading is not joined to the next flight's first; readings without a
  // position join nothing.
  bool broken = a_from.z != a_to.z || any(isnan(a_from)) || any(isnan(a_to));
  if (broken || (u_flight >= 0.0 && abs(a_from.z - u_flight) > 0.5)) {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    return;
  }
  vec4 a = u_matrix * vec4(a_from.xy, 0.0, 1.0);
  vec4 b = u_matrix * vec4(a_to.xy, 0.0, 1.0);
  vec2 pa = a.xy / a.w / u_pixel_to_clip;
  vec2 pb = b.xy / b.w / u_pixel_to_clip;
  vec2 dir = pb - pa;
  float len = length(dir);
  dir = len > 0.0 ? dir / len : vec2(1.0, 0.0);
  vec2 normal = vec2(-dir.y, dir.x);
  // Half the width and half a pixel more for the soft edge.
  float outset = u_width / 2.0 + 0.5 / u_dpr;
  vec2 p = (a_corner.x < 0.0 ? pa : pb) + normal * a_corner.y * outset;
  gl_Position = vec4(p * u_pixel_to_clip, 0.0, 1.0);
  v_side = a_corner.y * outset;
  v_half = u_width / 2.0;
  v_colour = u_palette ? u_palette_colours[int(mod(a_from.z, 6.0))] : u_colour;
}`;

export const LINE_FRAGMENT = `#version 300 es
precision highp float;
uniform float u_dpr;
in float v_side;
in float v_half;
in vec4 v_colour;
out vec4 fragColor;
void main() {
  float blur = 1.0 / u_dpr;
  float alpha = clamp((v_half + 0.5 * blur - abs(v_side)) / blur, 0.0, 1.0);
  fragColor = v_colour * alpha;
}`;

/** The cached picture of the layer laid over the map as it is (premultiplied). */
export const COPY_FRAGMENT = `#version 300 es
precision highp float;
uniform sampler2D u_image;
in vec2 v_pos;
out vec4 fragColor;
void main() {
  fragColor = texture(u_image, v_pos);
}`;
