import { describe, expect, it } from "vitest";
import { makeAnalysis, makeFlight, makeFlightView, makeSurvey } from "../../platform/fixtures";
import type { PlacedPhoto } from "../../records";
import { flightLabel, flightStats, groupPhotosByFlight, readingPhotos, shownLists } from "./derive";

const T = Date.UTC(2024, 2, 7, 7, 0, 0);
const photo = (name: string, at: number, flight = 0): PlacedPhoto => ({
  file_name: name,
  time: new Date(at).toISOString(),
  flight,
  seq: 1,
  lat: 55.75,
  lon: 37.61,
});
const timed = (list: PlacedPhoto[]) => list.map((p) => ({ photo: p, at: Date.parse(p.time) }));

describe("readingPhotos", () => {
  it.each<[number, string | null]>([
    [14000, "a.jpg"],
    [15000, "a.jpg"],
    [15001, null],
  ])("a reading %i ms from the photo has it: %s", (offset, name) => {
    const found = readingPhotos(timed([photo("a.jpg", T)]), T + offset, null);
    expect(found.photo?.photo.file_name ?? null).toBe(name);
  });

  it("takes the earlier of two photos 5 s before and after", () => {
    const list = timed([photo("before.jpg", T - 5000), photo("after.jpg", T + 5000)]);
    const found = readingPhotos(list, T, null);
    expect(found.photo?.photo.file_name).toBe("before.jpg");
    expect([found.place, found.count, found.previous, found.next?.photo.file_name]).toEqual([1, 2, null, "after.jpg"]);
  });

  it("keeps a chosen photo of the flight even when another is nearer", () => {
    const list = timed([photo("near.jpg", T), photo("far.jpg", T + 60000)]);
    expect(readingPhotos(list, T, "far.jpg").photo?.photo.file_name).toBe("far.jpg");
    // A chosen photo of another flight is not in this flight's list.
    expect(readingPhotos(list, T, "other.jpg").photo?.photo.file_name).toBe("near.jpg");
  });

  it("gives the last photo before and the first after when the reading has none", () => {
    const list = timed([photo("a.jpg", T - 60000), photo("b.jpg", T - 30000), photo("c.jpg", T + 30000), photo("d.jpg", T + 90000)]);
    const found = readingPhotos(list, T, null);
    expect(found.photo).toBeNull();
    expect([found.previous?.photo.file_name, found.next?.photo.file_name]).toEqual(["b.jpg", "c.jpg"]);
  });

  it("is quick over 10 000 photos", () => {
    const list = timed(Array.from({ length: 10000 }, (_, k) => photo(`p${k}.jpg`, T + k * 20000)));
    const found = readingPhotos(list, T + 5000 * 20000 + 3000, null);
    expect(found.photo?.photo.file_name).toBe("p5000.jpg");
  });
});

describe("the derived lists", () => {
  const survey = makeSurvey({ flights: [makeFlight("a.blv"), makeFlight("b.blv")] });
  const analysis = makeAnalysis(survey);
  analysis.photos = [photo("late.jpg", T + 9000, 1), photo("early.jpg", T + 1000, 1), photo("zero.jpg", T, 0)];
  analysis.search.spikes = [{ flight: 1, lat: 0, lon: 0, ppm_m: 5 }];
  delete analysis.search.rings;

  it("orders each flight's photos by time and filters by the map's flight", () => {
    const groups = groupPhotosByFlight(analysis);
    expect(groups.get(1)!.map((p) => p.photo.file_name)).toEqual(["early.jpg", "late.jpg"]);
    expect(shownLists(analysis, null, groups).photos.map((p) => p.file_name)).toEqual(["late.jpg", "early.jpg", "zero.jpg"]);
    const one = shownLists(analysis, 1, groups);
    expect(one.photos.map((p) => p.file_name)).toEqual(["early.jpg", "late.jpg"]);
    expect(one.spikes).toHaveLength(1);
    expect(one.rings).toEqual([]);
    expect(shownLists(analysis, 0, groups).spikes).toEqual([]);
  });

  it("labels a flight with its start and end, leaving out what is missing", () => {
    const flight = analysis.flights[0]!;
    expect(flightLabel(flight, 0, 180)).toBe("1. 10:00–10:00 · a.blv");
    expect(flightLabel({ ...flight, summary: { ...flight.summary, ended: null } }, 1, 180)).toBe("2. 10:00 · a.blv");
    expect(flightLabel({ ...flight, summary: { ...flight.summary, started: null, ended: null } }, 2, 180)).toBe("3.  · a.blv");
  });

  it("counts 0 valid of 0 records as 0 %", () => {
    const empty = { ...analysis, flights: [makeFlightView("e.blv", [])] };
    expect(flightStats(empty, null)).toEqual({ records: 0, valid: 0, share: 0 });
  });
});
