// fixtures.ts: records shaped like the commands' real answers, for tests. Each maker takes the
// keys a test cares about and fills the rest as a fresh store would.
import type {
  AnalysisSettings,
  DeviceProfile,
  FlightFile,
  FlightView,
  Hotspot,
  Point,
  Preferences,
  SiteObject,
  Survey,
  SurveyAnalysis,
} from "../records";

export const defaultSettings = (): AnalysisSettings => ({
  quality: { min_signal: 200, min_satellites: null, max_range: 300, min_height: 3 },
  levels: { elevated: 100, high: 1000 },
  hotspots: { join_distance_m: 15, min_points: 2, spike_ratio: 5, slant_offset_m: 25 },
});

export const blvProfile = (): DeviceProfile => ({
  id: "blv-ch4-400",
  name: "BLV BL-CH4 400",
  format: { kind: "blv" },
  utc_offset_minutes: 480,
});

export function makeSite(over: Partial<SiteObject> = {}): SiteObject {
  return {
    id: "o20240307101500000001",
    name: "ГРС «Северная»",
    location: "",
    owner: "",
    notes: "",
    created: "2024-03-07T10:15:00Z",
    ...over,
  };
}

export function makeFlight(stored: string): FlightFile {
  return { stored, original: `/home/user/logs/${stored}`, profile: blvProfile() };
}

export function makeSurvey(over: Partial<Survey> = {}): Survey {
  return {
    id: "s20240307101600000002",
    object_id: "o20240307101500000001",
    date: "2024-03-07",
    title: "",
    created: "2024-03-07T10:16:00Z",
    flights: [],
    photos: [],
    settings: defaultSettings(),
    details: { customer: "", basis: "", carrier: "", device_serial: "", conditions: "", team: "", conclusion: "" },
    ...over,
  };
}

export function makePrefs(over: Partial<Preferences> = {}): Preferences {
  return {
    requisites: {
      organization: "",
      department: "",
      address: "",
      contacts: "",
      executor_name: "",
      executor_position: "",
      approver_name: "",
      approver_position: "",
    },
    display_utc_offset_minutes: 180,
    default_settings: defaultSettings(),
    // prefs.json keeps only the user's own profiles; the built-in one comes from profiles_list.
    profiles: [],
    ...over,
  };
}

export function makePoint(seq: number, over: Partial<Point> = {}): Point {
  return {
    seq,
    t: Date.UTC(2024, 2, 7, 7, 0, 0) + seq * 1000,
    lat: 55.75 + seq * 1e-5,
    lon: 37.61 + seq * 1e-5,
    h: 30,
    v: 20,
    s: 900,
    r: 30,
    q: "ok",
    sc: null,
    ...over,
  };
}

export function makeFlightView(stored: string, points: Point[]): FlightView {
  const values = points.map((p) => p.v);
  return {
    stored,
    summary: {
      started: points.length ? new Date(points[0]!.t).toISOString().replace(".000Z", "Z") : null,
      ended: points.length ? new Date(points.at(-1)!.t).toISOString().replace(".000Z", "Z") : null,
      records: points.length,
      valid: points.filter((p) => p.q === "ok").length,
      max_ppm_m: values.length ? values.reduce((a, b) => Math.max(a, b)) : null,
      track_m: points.length * 1.1,
    },
    warnings: [],
    points,
  };
}

/** A nadir hotspot at its number's reading of flight 0 (seq = number), a second apart. */
export function makeHotspot(number: number, over: Partial<Hotspot> = {}): Hotspot {
  return {
    number,
    lat: 55.75,
    lon: 37.61,
    peak_ppm_m: 500,
    peak_time: new Date(Date.UTC(2024, 2, 7, 7, 0, number)).toISOString(),
    peak_flight: 0,
    peak_seq: number,
    points: 3,
    uncertainty_m: null,
    level: "elevated",
    track_distance_m: null,
    located: "nadir",
    slant_points: 0,
    views: 1,
    ...over,
  };
}

/** An analysis of the survey's flights, ten readings each. */
export function makeAnalysis(survey: Survey): SurveyAnalysis {
  const flights = survey.flights.map((f) =>
    makeFlightView(
      f.stored,
      Array.from({ length: 10 }, (_, i) => makePoint(i + 1)),
    ),
  );
  return {
    flights,
    search: { hotspots: [], spikes: [], rings: [] },
    photos: [],
    photos_unplaced: 0,
    tracks: [],
    bounds: flights.length ? [37.61001, 55.75001, 37.6101, 55.7501] : null,
  };
}
