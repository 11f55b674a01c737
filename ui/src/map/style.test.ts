import { describe, expect, it } from "vitest";
import { buildMapStyle, tileUrl } from "./style";

describe("buildMapStyle", () => {
  const style = buildMapStyle();
  const ids = style.layers.map((l) => l.id);

  it("drops the country boundaries and filters the others to regions, undisputed", () => {
    expect(ids.some((id) => id.endsWith("boundaries_country"))).toBe(false);
    const boundaries = style.layers.filter((l) => l.type === "line" && l.id.endsWith("boundaries"));
    expect(boundaries.map((l) => l.id)).toEqual(["boundaries", "detail_boundaries"]);
    for (const layer of boundaries) {
      expect("filter" in layer && layer.filter).toEqual([
        "all",
        [">", ["get", "kind_detail"], 2],
        ["!=", ["get", "disputed"], true],
      ]);
    }
  });

  it("caps the overview's roads, land use and labels at zoom 9 and leaves the rest", () => {
    const overview = style.layers.filter((l) => !l.id.startsWith("detail_"));
    const capped = overview.filter((l) => l.maxzoom === 9).map((l) => l.id);
    expect(capped).toContain("roads_highway");
    expect(capped).toContain("landuse_park");
    expect(capped).toContain("places_locality");
    expect(capped).toContain("pois");
    expect(capped).toContain("water_label_ocean");
    expect(capped).toContain("earth_label_islands");
    expect(capped).toContain("address_label");
    for (const id of ["water", "earth", "buildings", "boundaries", "background"]) {
      expect(overview.find((l) => l.id === id)?.maxzoom, id).toBeUndefined();
    }
  });

  it("paints the background in the flavour's earth colour, on the overview only", () => {
    const backgrounds = style.layers.filter((l) => l.type === "background");
    expect(backgrounds).toHaveLength(1);
    expect(backgrounds[0]!.paint).toEqual({ "background-color": "#e2dfda" });
  });

  it("prefixes every detail layer and draws the detail after the overview", () => {
    const detail = style.layers.filter((l) => "source" in l && l.source === "detail");
    expect(detail.length).toBeGreaterThan(40);
    expect(detail.every((l) => l.id.startsWith("detail_"))).toBe(true);
    const firstDetail = ids.findIndex((id) => id.startsWith("detail_"));
    expect(ids.slice(firstDetail).every((id) => id.startsWith("detail_"))).toBe(true);
    for (const id of ["detail_roads_highway", "detail_places_locality", "detail_landuse_park"]) {
      expect(detail.find((l) => l.id === id)?.maxzoom, id).not.toBe(9);
    }
  });

  it("labels in Russian", () => {
    const places = style.layers.find((l) => l.id === "places_locality");
    expect(JSON.stringify(places)).toContain("name:ru");
  });

  it("takes glyphs, sprite and tiles from the page's origin and the pmt scheme", () => {
    expect(style.glyphs).toBe(`${window.location.origin}/map/fonts/{fontstack}/{range}.pbf`);
    expect(style.sprite).toBe(`${window.location.origin}/map/sprites/light`);
    expect(style.sources.overview).toEqual({
      type: "vector",
      tiles: ["pmt://localhost/overview/{z}/{x}/{y}"],
      maxzoom: 7,
      attribution: "© участники OpenStreetMap",
    });
    expect(style.sources.detail).toEqual({
      type: "vector",
      tiles: ["pmt://localhost/detail/{z}/{x}/{y}"],
      minzoom: 8,
      maxzoom: 14,
    });
    expect(tileUrl("a b")).toBe("pmt://localhost/a%20b/{z}/{x}/{y}");
  });
});
