import { describe, expect, it } from "vitest";
import { hoverText, resolveClick, type PickedFeature } from "./interaction";

const NBSP = "\u00a0";

describe("hoverText", () => {
  it.each<[PickedFeature, string]>([
    [{ layer: "hotspots", properties: { n: 3, v: 1234.6 } }, `Очаг № 3: пик 1${NBSP}235 ppm·m`],
    [{ layer: "spikes", properties: { v: 800 } }, "Одиночный выброс: 800 ppm·m"],
    [{ layer: "photos", properties: { name: "<b>IMG 1.jpg</b>" } }, "Снимок <b>IMG 1.jpg</b>"],
    [{ layer: "invalid", properties: { v: 12 } }, "Недостоверно: 12 ppm·m"],
    [{ layer: "valid", properties: { v: 40, sl: 1 } }, "40 ppm·m · наклонный луч: газ не здесь"],
    [{ layer: "valid", properties: { v: 40, sl: 0 } }, "40 ppm·m"],
  ])("%j reads %s", (feature, text) => {
    expect(hoverText(feature)).toBe(text);
  });
});

// A plain projection for tests: 1 px per 1e-5 degree, y growing southwards.
const project = (lon: number, lat: number) => ({ x: (lon - 37) * 1e5, y: (56 - lat) * 1e5 });

describe("resolveClick", () => {
  const click = { x: 100, y: 100 };
  const reading: PickedFeature = { layer: "valid", properties: { f: 1, i: 4 } };
  const photoFar: PickedFeature = { layer: "photos", properties: { name: "far.jpg" }, coordinates: [37.0011, 55.999] };
  const photoNear: PickedFeature = { layer: "photos", properties: { name: "near.jpg" }, coordinates: [37.001, 55.999] };
  const base = { photosShown: true, mode: "points" as const, click, project, heat: () => ({ flight: 0, index: 0 }) };

  it("opens a hotspot drawn over a reading", () => {
    const hotspot: PickedFeature = { layer: "hotspots", properties: { n: 2 } };
    expect(resolveClick({ ...base, features: [reading, hotspot] })).toEqual({ kind: "hotspot", n: 2 });
  });

  it("opens the nearest photo place over a reading while photos are shown, else the reading", () => {
    expect(resolveClick({ ...base, features: [photoFar, photoNear, reading] })).toEqual({ kind: "photo", name: "near.jpg" });
    expect(resolveClick({ ...base, photosShown: false, features: [photoNear, reading] })).toEqual({
      kind: "select",
      selection: { flight: 1, index: 4 },
    });
  });

  it("scans for a reading only in heat mode", () => {
    expect(resolveClick({ ...base, features: [] })).toEqual({ kind: "none" });
    expect(resolveClick({ ...base, mode: "heat", features: [] })).toEqual({
      kind: "select",
      selection: { flight: 0, index: 0 },
    });
  });
});
