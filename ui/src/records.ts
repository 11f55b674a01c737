// records.ts: the records the commands answer and take, one type each, shaped like their JSON.
// Keys are exactly the commands' keys; a record the page sends back whole (a site, the
// preferences) keeps every key it arrived with.

export type Level = "background" | "elevated" | "high";
export type Quality = "ok" | "on_ground" | "no_reflection" | "weak_signal" | "too_far" | "poor_fix";
export type View = "objects" | "data" | "analysis" | "report";

export interface SiteObject {
  id: string;
  name: string;
  location: string;
  owner: string;
  notes: string;
  created: string;
}

export interface SurveyBrief {
  id: string;
  date: string;
  title: string;
  flights: number;
  photos: number;
}

export interface ObjectEntry {
  object: SiteObject;
  surveys: SurveyBrief[];
}

export type Unit = "PpmM" | "LelM";

export interface CsvMapping {
  delimiter: string;
  skip_rows: number;
  time: number;
  time_format: string;
  lat: number;
  lon: number;
  value: number;
  unit: Unit;
  height: number | null;
  signal: number | null;
  range: number | null;
  satellites: number | null;
  scanning: number | null;
}

export type Format = { kind: "blv" } | ({ kind: "csv" } & CsvMapping);

export interface DeviceProfile {
  id: string;
  name: string;
  format: Format;
  utc_offset_minutes: number;
}

export interface FlightFile {
  stored: string;
  original: string;
  profile: DeviceProfile;
}

export interface QualitySettings {
  min_signal: number | null;
  max_range: number | null;
  min_satellites: number | null;
  min_height: number | null;
}

export interface Levels {
  elevated: number;
  high: number;
}

export interface HotspotSettings {
  join_distance_m: number;
  min_points: number;
  spike_ratio: number;
  slant_offset_m: number;
}

export interface AnalysisSettings {
  quality: QualitySettings;
  levels: Levels;
  hotspots: HotspotSettings;
}

export interface SurveyDetails {
  customer: string;
  basis: string;
  carrier: string;
  device_serial: string;
  conditions: string;
  team: string;
  conclusion: string;
}

export interface Survey {
  id: string;
  object_id: string;
  date: string;
  title: string;
  created: string;
  flights: FlightFile[];
  photos: string[];
  settings: AnalysisSettings;
  details: SurveyDetails;
}

export interface Requisites {
  organization: string;
  department: string;
  address: string;
  contacts: string;
  executor_name: string;
  executor_position: string;
  approver_name: string;
  approver_position: string;
}

export interface Preferences {
  requisites: Requisites;
  display_utc_offset_minutes: number;
  default_settings: AnalysisSettings;
  profiles: DeviceProfile[];
}

/** One reading of a flight view, with the analysis' short keys. */
export interface Point {
  seq: number;
  t: number;
  lat: number;
  lon: number;
  h: number | null;
  v: number;
  s: number | null;
  r: number | null;
  q: Quality;
  sc: boolean | null;
  o?: number;
}

export interface FlightSummary {
  started: string | null;
  ended: string | null;
  records: number;
  valid: number;
  max_ppm_m: number | null;
  track_m: number;
}

export interface FlightView {
  stored: string;
  summary: FlightSummary;
  warnings: string[];
  points: Point[];
}

export interface Hotspot {
  number: number;
  lat: number;
  lon: number;
  peak_ppm_m: number;
  peak_time: string;
  peak_flight: number;
  peak_seq: number;
  points: number;
  uncertainty_m: number | null;
  level: Level;
  track_distance_m: number | null;
  located: "nadir" | "beams";
  slant_points: number;
  views: number;
}

export interface Spike {
  flight: number;
  lat: number;
  lon: number;
  ppm_m: number;
}

export interface BeamRing {
  flight: number;
  seq: number;
  time: string;
  lat: number;
  lon: number;
  radius_m: number;
  peak_ppm_m: number;
  points: number;
  level: Level;
}

export interface HotspotSearch {
  hotspots: Hotspot[];
  spikes: Spike[];
  /** Absent counts as empty. */
  rings?: BeamRing[];
}

export interface PlacedPhoto {
  file_name: string;
  time: string;
  flight: number;
  seq: number;
  lat: number;
  lon: number;
}

export type LonLat = [number, number];

export interface Track {
  id: string;
  name: string;
  source: string;
  lines: LonLat[][];
  points: LonLat[];
}

export interface SurveyAnalysis {
  flights: FlightView[];
  search: HotspotSearch;
  photos: PlacedPhoto[];
  photos_unplaced: number;
  tracks: Track[];
  bounds: [number, number, number, number] | null;
}

/** The selected reading: flight index in the analysis, reading index in that flight's points. */
export interface Selection {
  flight: number;
  index: number;
}

export interface EulaState {
  accepted: boolean;
  text: string;
}

export interface LegalNotices {
  version: string;
  third_party: string;
  eula: string;
}

/** One region of the map catalogue that can be downloaded. */
export interface CatalogRegion {
  id: string;
  name: string;
  district: string;
  file: string;
  /** Bytes. */
  size: number;
  sha256: string;
  bounds: [number, number, number, number];
}

export interface Catalog {
  built: string;
  regions: CatalogRegion[];
}

/** A map region in the maps folder. */
export interface InstalledRegion {
  id: string;
  /** Bytes; 0 when the file's size could not be read. */
  size: number;
  /** West, south, east, north in degrees. */
  bounds: [number, number, number, number];
  max_zoom: number;
}

/** What every map command but maps_cancel answers. */
export interface MapsState {
  catalog: Catalog;
  installed: InstalledRegion[];
  /** Ids of the running downloads. */
  downloading: string[];
  has_overview: boolean;
  folder: string;
}

/** The payload of "maps:progress". */
export interface MapsProgress {
  id: string;
  received: number;
  total: number;
}

/** The argument `request` of survey_import. */
export interface ImportRequest {
  object_id: string;
  survey_id: string;
  folders: string[];
  files: string[];
  profile_id: string | null;
}

/** What one import did, file by file. */
export interface ImportReport {
  /** File name and number of readings of each log taken. */
  flights: Array<[string, number]>;
  /** File name and message of each log that could not be read. */
  failed: Array<[string, string]>;
  /** Full paths of the logs no format recognised. */
  unknown: string[];
  photos_added: number;
  photos_outside: number;
  photos_duplicate: number;
  warnings: string[];
}

export interface ImportResult {
  survey: Survey;
  report: ImportReport;
}

/** The payload of "import:progress". */
export interface ImportProgress {
  done: number;
  total: number;
  current: string;
}

/** The answer of csv_preview: the guessed delimiter and the first lines split into cells. */
export interface CsvPreview {
  delimiter: string;
  rows: string[][];
}

/** The answer of csv_try_mapping: the count, the first readings (unused here), the warnings. */
export type CsvTryAnswer = [number, unknown[], string[]];
