import { describe, expect, it } from "vitest";
import { coveredByInstalled, formatSize, listRegions } from "./regions";
import { makeInstalled, makeMapsState, makeRegion } from "./testing";

describe("formatSize", () => {
  it.each([
    [0, "0 МБ"],
    [1048575, "1 МБ"],
    [1023.5 * 1048576, "1024 МБ"],
    [1024 * 1048576, "1.0 ГБ"],
    [1610612736, "1.5 ГБ"],
    [7851181, "7 МБ"],
  ])("%d bytes read %j", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("coveredByInstalled", () => {
  const state = makeMapsState({ installed: [makeInstalled("a", { bounds: [30, 50, 40, 60] })] });
  it.each([
    [35, 55, true],
    [30, 50, true],
    [40, 60, true],
    [40.0001, 55, false],
    [35, 49.9, false],
  ])("(%d, %d) → %s", (lon, lat, covered) => {
    expect(coveredByInstalled(state, lon, lat)).toBe(covered);
  });
  it("is false without a state or without installed regions", () => {
    expect(coveredByInstalled(null, 35, 55)).toBe(false);
    expect(coveredByInstalled(makeMapsState(), 35, 55)).toBe(false);
  });
});

describe("listRegions", () => {
  const state = makeMapsState({
    catalog: {
      built: "2026-09-24",
      regions: [
        makeRegion("kaliningrad", { name: "Калининградская область", district: "Северо-Западный" }),
        makeRegion("moscow", { name: "Москва и Московская область", district: "Центральный" }),
        makeRegion("x", { name: "Ничья земля", district: "Неведомый" }),
        makeRegion("tula", { name: "Тульская область", district: "Центральный" }),
        makeRegion("yakutia", { name: "Республика Саха (Якутия)", district: "Дальневосточный" }),
      ],
    },
    installed: [makeInstalled("tula", { size: 3 }), makeInstalled("zzz-own", { size: 4 })],
  });

  it("groups in district order, unknown districts first, catalogue order inside", () => {
    const list = listRegions(state, "", new Map());
    expect(list.groups.map((g) => [g.district, g.regions.map((r) => r.id), g.installed, g.open])).toEqual([
      ["Неведомый", ["x"], 0, false],
      ["Центральный", ["moscow", "tula"], 1, true],
      ["Северо-Западный", ["kaliningrad"], 0, false],
      ["Дальневосточный", ["yakutia"], 0, false],
    ]);
    expect(list.others.map((r) => r.id)).toEqual(["zzz-own"]);
    expect(list.totalInstalled).toBe(7);
  });

  it("filters by name in any case, opens every matching group, never filters the others", () => {
    const list = listRegions(state, "  ОБЛАСТЬ ", new Map());
    expect(list.groups.map((g) => [g.district, g.regions.length, g.open])).toEqual([
      ["Центральный", 2, true],
      ["Северо-Западный", 1, true],
    ]);
    expect(list.others.map((r) => r.id)).toEqual(["zzz-own"]);
    expect(listRegions(state, "нет такого", new Map()).groups).toEqual([]);
  });

  it("keeps the user's toggle over the search and the installed rule", () => {
    const toggled = new Map([
      ["Центральный", false],
      ["Дальневосточный", true],
    ]);
    const open = (search: string) =>
      Object.fromEntries(listRegions(state, search, toggled).groups.map((g) => [g.district, g.open]));
    expect(open("")).toEqual({ Неведомый: false, Центральный: false, "Северо-Западный": false, Дальневосточный: true });
    expect(open("а")).toMatchObject({ Центральный: false, Дальневосточный: true, "Северо-Западный": true });
  });
});
