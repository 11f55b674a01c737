// style.mjs: the page's base style as the asset tools see it: the Protomaps light flavour with
// Russian labels, the boundaries trimmed and the label layers capped at zoom 9, the same steps
// the survey map takes. The sprite tool and the checks ask it which icons and font stacks the
// style can reach; the render harness draws the stand-in map with it.
import { layers, namedFlavor } from "@protomaps/basemaps";

export const CAPPED_LAYER_PREFIXES = ["places_", "roads_", "pois", "water_label", "water_waterway_label", "earth_label", "address_label", "landuse_"];

function trim(list) {
  return list
    .filter((l) => !l.id.endsWith("boundaries_country"))
    .map((l) =>
      l.type === "line" && l.id.endsWith("boundaries")
        ? { ...l, filter: ["all", [">", ["get", "kind_detail"], 2], ["!=", ["get", "disputed"], true]] }
        : l,
    );
}

/** The overview layers of the base style (source `overview`). */
export function overviewLayers() {
  const flavor = namedFlavor("light");
  return trim(layers("overview", flavor, { lang: "ru" })).map((l) => {
    if (l.type === "background") return { ...l, paint: { "background-color": flavor.earth } };
    if (CAPPED_LAYER_PREFIXES.some((p) => l.id.startsWith(p))) return { ...l, maxzoom: 9 };
    return l;
  });
}

/** The whole base style, glyphs and sprite from `origin`, tiles from the two templates. */
export function baseStyle(origin, overviewTiles, detailTiles) {
  const flavor = namedFlavor("light");
  const detail = trim(layers("detail", flavor, { lang: "ru" }))
    .filter((l) => l.type !== "background")
    .map((l) => ({ ...l, id: `detail_${l.id}` }));
  return {
    version: 8,
    glyphs: `${origin}/map/fonts/{fontstack}/{range}.pbf`,
    sprite: `${origin}/map/sprites/light`,
    sources: {
      overview: { type: "vector", tiles: [overviewTiles], maxzoom: 7, attribution: "© участники OpenStreetMap" },
      detail: { type: "vector", tiles: [detailTiles], minzoom: 8, maxzoom: 14 },
    },
    layers: [...overviewLayers(), ...detail],
  };
}

// The values an expression can take, as far as the layer's filter bounds its inputs: `in`
// lists bound a `get`, a `<=` on `length` bounds a text's length. Empty strings (no icon) are
// left out.
function outcomes(expr, filter) {
  if (typeof expr === "string") return expr === "" ? [] : [expr];
  if (typeof expr === "number") return [String(expr)];
  if (!Array.isArray(expr)) return [];
  const [op, ...args] = expr;
  switch (op) {
    case "literal":
      return outcomes(args[0], filter);
    case "get":
      return domainOf(args[0], filter);
    case "length":
      return lengthsOf(args[0], filter);
    case "match": {
      const input = args[0];
      const labels = [];
      const out = [];
      for (let i = 1; i + 1 < args.length; i += 2) {
        labels.push(...[args[i]].flat());
        out.push(...outcomes(args[i + 1], filter));
      }
      // The fallback is reached by every value of the input that no label names.
      const fallback = args[args.length - 1];
      if (Array.isArray(fallback) && fallback[0] === "get" && JSON.stringify(fallback) === JSON.stringify(input)) {
        out.push(...domainOf(input[1], filter).filter((v) => !labels.includes(v)));
      } else {
        out.push(...outcomes(fallback, filter));
      }
      return out;
    }
    case "case": {
      const out = [];
      for (let i = 1; i < args.length; i += 2) out.push(...outcomes(args[i], filter));
      out.push(...outcomes(args[args.length - 1], filter));
      return out;
    }
    case "step": {
      const out = outcomes(args[1], filter);
      for (let i = 3; i < args.length; i += 2) out.push(...outcomes(args[i], filter));
      return out;
    }
    case "concat":
      return args.reduce((acc, a) => acc.flatMap((prefix) => outcomes(a, filter).map((s) => prefix + s)), [""]).filter((s) => s !== "");
    default:
      throw new Error(`cannot enumerate the values of ${JSON.stringify(expr)}`);
  }
}

function walkFilter(filter, visit) {
  if (!Array.isArray(filter)) return;
  visit(filter);
  for (const f of filter) walkFilter(f, visit);
}

function domainOf(key, filter) {
  let found = null;
  walkFilter(filter, (f) => {
    if (f[0] === "in" && JSON.stringify(f[1]) === JSON.stringify(["get", key]) && Array.isArray(f[2]) && f[2][0] === "literal") found = f[2][1];
  });
  if (!found) throw new Error(`the filter does not bound ${key}`);
  return found;
}

function lengthsOf(getExpr, filter) {
  let max = null;
  walkFilter(filter, (f) => {
    if (f[0] === "<=" && JSON.stringify(f[1]) === JSON.stringify(["length", getExpr])) max = f[2];
  });
  if (max === null) throw new Error(`the filter does not bound the length of ${JSON.stringify(getExpr)}`);
  return Array.from({ length: max }, (_, i) => String(i + 1)); // an empty text draws no shield
}

/** Every icon name an `icon-image` of the given layers can ask for, sorted. */
export function reachableIcons(list) {
  const names = new Set();
  for (const l of list) {
    const expr = l.layout?.["icon-image"];
    if (expr === undefined) continue;
    for (const n of outcomes(expr, l.filter)) names.add(n);
  }
  return [...names].sort();
}

/** Every font stack a `text-font` of the given layers names, sorted (the label formats also name
 * a Devanagari stack for names in that script, which the overview map does not carry). */
export function fontStacks(list) {
  const stacks = new Set();
  const visit = (v) => {
    if (Array.isArray(v)) {
      if (v.length > 0 && v.every((s) => typeof s === "string" && s.startsWith("Noto Sans"))) stacks.add(v.join(","));
      else v.forEach(visit);
    } else if (v && typeof v === "object") Object.values(v).forEach(visit);
  };
  for (const l of list) visit(l.layout?.["text-font"]);
  return [...stacks].sort();
}
