// style.ts: the base map's style: the Protomaps light flavour over the two pmt tile sets, with
// Russian labels. The overview alone is drawn below zoom 8; from there the installed regions'
// detail tiles are drawn over it, and from zoom 9 the overview's roads, land use and labels give
// way to theirs.
import { layers, namedFlavor } from "@protomaps/basemaps";
import type { FilterSpecification, LayerSpecification, StyleSpecification } from "maplibre-gl";
import { fileSrc } from "../platform";
import { withoutRepeatedLines } from "./labels";

export const OVERVIEW_MAX_ZOOM = 7;
export const DETAIL_MIN_ZOOM = 8;
export const DETAIL_MAX_ZOOM = 14;

/** Overview layers that stop at zoom 9: the detail tiles draw their own from there. */
export const CAPPED_LAYER_PREFIXES = [
  "places_",
  "roads_",
  "pois",
  "water_label",
  "water_waterway_label",
  "earth_label",
  "address_label",
  "landuse_",
] as const;

const CAPPED_MAX_ZOOM = DETAIL_MIN_ZOOM + 1;

// Region boundaries only (kind_detail above 2), and no disputed lines: the survey's users work
// inside one country, and a country border is not the map's to draw.
const BOUNDARIES_FILTER: FilterSpecification = [
  "all",
  [">", ["get", "kind_detail"], 2],
  ["!=", ["get", "disputed"], true],
];

/** The tile URL template of a pmt tile set: pmt://localhost/{id}/{z}/{x}/{y} on this platform. */
export function tileUrl(id: string): string {
  return `${fileSrc("pmt", id)}/{z}/{x}/{y}`;
}

function trimmed(source: string): LayerSpecification[] {
  const flavor = namedFlavor("light");
  const out: LayerSpecification[] = [];
  for (const layer of layers(source, flavor, { lang: "ru" }) as LayerSpecification[]) {
    if (layer.id.endsWith("boundaries_country")) continue;
    if (layer.type === "line" && layer.id.endsWith("boundaries")) {
      out.push({ ...layer, filter: BOUNDARIES_FILTER });
    } else if (layer.type === "symbol" && layer.layout?.["text-field"] !== undefined) {
      out.push({ ...layer, layout: { ...layer.layout, "text-field": withoutRepeatedLines(layer.layout["text-field"]) } });
    } else {
      out.push(layer);
    }
  }
  return out;
}

function origin(): string {
  return window.location.origin;
}

export function buildMapStyle(): StyleSpecification {
  const flavor = namedFlavor("light");
  const overview = trimmed("overview").map((layer): LayerSpecification => {
    if (layer.type === "background") return { ...layer, paint: { "background-color": flavor.earth } };
    if (CAPPED_LAYER_PREFIXES.some((prefix) => layer.id.startsWith(prefix))) {
      return { ...layer, maxzoom: CAPPED_MAX_ZOOM };
    }
    return layer;
  });
  const detail = trimmed("detail")
    .filter((layer) => layer.type !== "background")
    .map((layer): LayerSpecification => ({ ...layer, id: `detail_${layer.id}` }));
  return {
    version: 8,
    glyphs: `${origin()}/map/fonts/{fontstack}/{range}.pbf`,
    sprite: `${origin()}/map/sprites/light`,
    sources: {
      overview: {
        type: "vector",
        tiles: [tileUrl("overview")],
        maxzoom: OVERVIEW_MAX_ZOOM,
        attribution: "© участники OpenStreetMap",
      },
      detail: {
        type: "vector",
        tiles: [tileUrl("detail")],
        minzoom: DETAIL_MIN_ZOOM,
        maxzoom: DETAIL_MAX_ZOOM,
      },
    },
    layers: [...overview, ...detail],
  };
}
