import { expression, latest, validateStyleMin } from "@maplibre/maplibre-gl-style-spec";
import { describe, expect, it } from "vitest";
import { withoutRepeatedLines } from "./labels";
import { buildMapStyle } from "./style";

type Props = Record<string, string | number>;

/** The text a label layer draws for a feature, evaluated as the map library does. */
function drawn(textField: unknown, properties: Props, zoom = 14): string {
  const compiled = expression.createPropertyExpression(textField, "text-field", latest.layout_symbol["text-field"] as never);
  if (compiled.result !== "success") throw new Error(compiled.value.map((e) => e.message).join("; "));
  const value = compiled.value.evaluate({ zoom }, { type: 2, properties, geometry: [] } as never) as unknown;
  if (typeof value === "string") return value;
  return (value as { sections: Array<{ text: string }> }).sections.map((s) => s.text).join("");
}

const style = buildMapStyle();
const textField = (id: string) => {
  const layer = style.layers.find((l) => l.id === id);
  if (!layer || layer.type !== "symbol") throw new Error(id);
  return layer.layout?.["text-field"];
};

// The features of the test region the end-to-end data generator writes (ui/e2e/gen): names with
// their Russian form and no `script`.
const TEST_REGION: Array<[string, Props]> = [
  ["detail_roads_labels_major", { kind: "major_road", kind_detail: "secondary", name: "Лесная улица", "name:ru": "Лесная улица", min_zoom: 8 }],
  ["detail_roads_labels_minor", { kind: "minor_road", kind_detail: "residential", name: "Садовая улица", "name:ru": "Садовая улица", min_zoom: 11 }],
  [
    "detail_places_locality",
    { kind: "locality", kind_detail: "village", name: "Лесные Поляны", "name:ru": "Лесные Поляны", "name:en": "Lesnye Polyany", min_zoom: 8, population_rank: 8 },
  ],
];

describe("label texts", () => {
  it.each(TEST_REGION)("%s of the test region shows its name once", (id, properties) => {
    expect(drawn(textField(id), properties)).toBe(properties["name:ru"]);
  });

  it("the generator alone draws those names twice (what the rule mends)", async () => {
    const { layers, namedFlavor } = await import("@protomaps/basemaps");
    const raw = layers("detail", namedFlavor("light"), { lang: "ru" }).find((l) => l.id === "roads_labels_major")!;
    expect(drawn((raw as { layout: Record<string, unknown> }).layout["text-field"], TEST_REGION[0]![1])).toBe(
      "Лесная улица\nЛесная улица",
    );
  });

  it("keeps a second line that differs from the first", () => {
    const paris = { kind: "locality", name: "Paris", "name:ru": "Париж", "name:en": "Paris", script: "Latin", min_zoom: 2 };
    expect(drawn(textField("places_locality"), paris)).toBe("Париж\nParis");
    const twoNames = { kind: "locality", name: "Narva", "name:ru": "Нарва", name2: "Нарва", script: "Latin", script2: "Cyrillic" };
    expect(drawn(textField("places_locality"), twoNames)).toBe("Нарва\nNarva");
    const cyrillic = { kind: "locality", name: "Москва", "name:ru": "Москва", script: "Cyrillic" };
    expect(drawn(textField("places_locality"), cyrillic)).toBe("Москва");
  });

  it("leaves out an empty later line and lines equal to any above", () => {
    const field = ["format", ["get", "a"], {}, "\n", {}, ["get", "b"], { "font-scale": 0.8 }, "\n", {}, ["get", "c"], {}];
    const guarded = withoutRepeatedLines(field);
    expect(drawn(guarded, { a: "x", b: "y", c: "z" })).toBe("x\ny\nz");
    expect(drawn(guarded, { a: "x", b: "x", c: "z" })).toBe("x\nz");
    expect(drawn(guarded, { a: "x", b: "y", c: "x" })).toBe("x\ny");
    expect(drawn(guarded, { a: "x", b: "", c: "y" })).toBe("x\ny");
    expect(drawn(guarded, { a: "x" })).toBe("x");
  });

  it("leaves other texts as they are", () => {
    for (const field of ["{name}", ["get", "name"], ["format", ["get", "a"], {}], ["format", ["get", "a"], {}, " · ", {}, ["get", "b"], {}]])
      expect(withoutRepeatedLines(field)).toEqual(field);
  });

  it("gives a style the map library accepts", () => {
    expect(validateStyleMin(style as never)).toEqual([]);
  });
});
