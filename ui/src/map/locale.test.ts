import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import { MAP_LOCALE } from "./locale";

/** The keys of the map library's own table of texts, read from the installed package. */
function libraryKeys(): string[] {
  const require = createRequire(import.meta.url);
  const dist = readFileSync(require.resolve("maplibre-gl/dist/maplibre-gl-dev.mjs"), "utf8");
  const table = /const defaultLocale = \{([^}]*)\}/.exec(dist);
  if (!table) throw new Error("the map library's table of texts was not found");
  return [...table[1]!.matchAll(/"([A-Za-z]+\.[A-Za-z]+)":/g)].map((m) => m[1]!);
}

describe("MAP_LOCALE", () => {
  it("gives a Russian text for every text the map library has", () => {
    const keys = libraryKeys();
    expect(keys.length).toBeGreaterThan(20);
    expect(Object.keys(MAP_LOCALE).sort()).toEqual([...keys].sort());
  });

  it("holds no English but the library's name and a key's", () => {
    for (const [key, text] of Object.entries(MAP_LOCALE)) expect(text.replace("MapLibre", "").replace("Ctrl", ""), key).not.toMatch(/[A-Za-z]/);
    expect(MAP_LOCALE["NavigationControl.ZoomIn"]).toBe("Приблизить");
    expect(MAP_LOCALE["NavigationControl.ZoomOut"]).toBe("Отдалить");
    expect(MAP_LOCALE["ScaleControl.Meters"]).toBe("м");
    expect(MAP_LOCALE["ScaleControl.Kilometers"]).toBe("км");
  });
});
