#include "olvix/core/analysis.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>

#include "olvix/core/import.hpp"
#include "olvix/core/tracks/distance.hpp"
#include "fast_number.hpp"
#include "search_math.hpp"

namespace olvix::analysis {

namespace {

// Below this many hotspots a plain pass over the routes is cheaper than building the index;
// both give the same distances bit for bit.
constexpr std::size_t hotspots_worth_an_index = 16;

void fill_track_distances(std::span<const tracks::Track> routes, std::vector<hotspots::Hotspot>& hotspots) {
  if (hotspots.size() < hotspots_worth_an_index) {
    for (auto& h : hotspots) h.track_distance_m = tracks::distance_to_tracks(routes, h.lat, h.lon);
    return;
  }
  const tracks::TrackIndex index(routes);
  for (auto& h : hotspots) h.track_distance_m = index.distance(h.lat, h.lon);
}

Point point_of(const measurement::Measurement& m, const settings::AnalysisSettings& settings) {
  Point p;
  p.seq = m.seq;
  p.t = datetime::to_millis(m.time);
  p.lat = m.lat;
  p.lon = m.lon;
  p.h = m.height;
  p.v = measurement::ppm_m(m);
  p.s = m.signal;
  p.r = m.range;
  p.q = quality::judge(m, settings.quality);
  p.sc = m.scanning;
  // The same slant rule as the search, whatever the verdict or the concentration.
  if (const auto offset = hotspots::slant_offset(m, settings.hotspots.slant_offset_m))
    p.o = std::round(*offset * 10) / 10;
  return p;
}

void widen(std::optional<std::array<double, 4>>& bounds, double lon, double lat) {
  if (!bounds) {
    bounds = std::array<double, 4>{lon, lat, lon, lat};
    return;
  }
  auto& b = *bounds;
  b[0] = detail::min_ignoring_nan(b[0], lon);
  b[1] = detail::min_ignoring_nan(b[1], lat);
  b[2] = detail::max_ignoring_nan(b[2], lon);
  b[3] = detail::max_ignoring_nan(b[3], lat);
}

}  // namespace

store::Result<SurveyAnalysis> analyze(const store::Store& store, const store::Survey& survey) {
  auto flights = store.load_flights(survey);
  if (!flights) return std::unexpected(std::move(flights).error());
  SurveyAnalysis out;
  out.search = hotspots::find(*flights, survey.settings);
  auto routes = store.tracks(survey.object_id);
  if (!routes) return std::unexpected(std::move(routes).error());
  out.tracks = std::move(*routes);
  fill_track_distances(out.tracks, out.search.hotspots);
  auto placed = import::placed_photos(store, survey, *flights);
  if (!placed) return std::unexpected(std::move(placed).error());
  out.photos = std::move(placed->placed);
  out.photos_unplaced = placed->unplaced;

  const std::size_t count = std::min(flights->size(), survey.flights.size());
  out.flights.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const devices::Flight& flight = (*flights)[i];
    FlightView view;
    view.stored = survey.flights[i].stored;
    view.summary = summary::summarize(flight, survey.settings.quality);
    view.warnings = flight.warnings;
    view.points.reserve(flight.measurements.size());
    for (const auto& m : flight.measurements) {
      view.points.push_back(point_of(m, survey.settings));
      widen(out.bounds, m.lon, m.lat);
    }
    out.flights.push_back(std::move(view));
  }
  return out;
}

void write(json::Writer& w, const Point& p) {
  w.begin_object();
  w.member("seq", p.seq);
  w.member("t", p.t);
  w.member("lat", p.lat);
  w.member("lon", p.lon);
  w.member("h", p.h);
  w.member("v", p.v);
  w.member("s", p.s);
  w.member("r", p.r);
  w.member("q", p.q);
  w.member("sc", p.sc);
  if (p.o) w.member("o", *p.o);
  w.end_object();
}

void write(json::Writer& w, const FlightView& view) {
  w.begin_object();
  w.member("stored", view.stored);
  w.member("summary", view.summary);
  w.member("warnings", view.warnings);
  w.member("points", view.points);
  w.end_object();
}

void write(json::Writer& w, const SurveyAnalysis& analysis) {
  w.begin_object();
  w.member("flights", analysis.flights);
  w.member("search", analysis.search);
  w.member("photos", analysis.photos);
  w.member("photos_unplaced", analysis.photos_unplaced);
  w.member("tracks", analysis.tracks);
  w.key("bounds");
  if (analysis.bounds) {
    w.begin_array();
    for (double v : *analysis.bounds) w.number(v);
    w.end_array();
  } else {
    w.null();
  }
  w.end_object();
}

namespace {

void append_integer(std::string& out, std::integral auto v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes always hold a 64-bit integer
  out.append(buf, end);
}

void append_optional(std::string& out, const std::optional<double>& v) {
  if (v) detail::append_number_fast(out, *v);
  else out += "null";
}

// The same text as `write(Writer&, const Point&)`, appended directly: a large survey has
// hundreds of thousands of points, and the writer's per-value bookkeeping would dominate.
void append_point(std::string& out, const Point& p) {
  out += "{\"seq\":";
  append_integer(out, p.seq);
  out += ",\"t\":";
  append_integer(out, p.t);
  out += ",\"lat\":";
  detail::append_number_fast(out, p.lat);
  out += ",\"lon\":";
  detail::append_number_fast(out, p.lon);
  out += ",\"h\":";
  append_optional(out, p.h);
  out += ",\"v\":";
  detail::append_number_fast(out, p.v);
  out += ",\"s\":";
  append_optional(out, p.s);
  out += ",\"r\":";
  append_optional(out, p.r);
  out += ",\"q\":\"";
  out += quality::quality_name(p.q);  // plain ASCII names, nothing to escape
  out += "\",\"sc\":";
  out += p.sc ? (*p.sc ? "true" : "false") : "null";
  if (p.o) {
    out += ",\"o\":";
    detail::append_number_fast(out, *p.o);
  }
  out += '}';
}

}  // namespace

std::string to_json(const SurveyAnalysis& analysis) {
  // About 120 bytes per point and 40 per route position; a little over is cheaper than a
  // reallocation of tens of megabytes.
  std::size_t bytes = 4096 + 400 * (analysis.search.hotspots.size() + analysis.search.spikes.size() +
                                    analysis.search.rings.size() + analysis.photos.size());
  for (const auto& view : analysis.flights) bytes += 1024 + 140 * view.points.size();
  for (const auto& track : analysis.tracks) {
    bytes += 256 + 48 * track.points.size();
    for (const auto& line : track.lines) bytes += 48 * line.size();
  }
  std::string out;
  out.reserve(bytes);
  // The small records go through the writer; only the points are appended by hand.
  auto append_record = [&out](const auto& record) {
    json::Writer w;
    w.value(record);
    out += w.text();
  };
  out += "{\"flights\":[";
  for (std::size_t i = 0; i < analysis.flights.size(); ++i) {
    const FlightView& view = analysis.flights[i];
    if (i > 0) out += ',';
    out += "{\"stored\":";
    json::append_string(out, view.stored);
    out += ",\"summary\":";
    append_record(view.summary);
    out += ",\"warnings\":";
    append_record(view.warnings);
    out += ",\"points\":[";
    for (std::size_t k = 0; k < view.points.size(); ++k) {
      if (k > 0) out += ',';
      append_point(out, view.points[k]);
    }
    out += "]}";
  }
  out += "],\"search\":";
  append_record(analysis.search);
  out += ",\"photos\":";
  append_record(analysis.photos);
  out += ",\"photos_unplaced\":";
  append_integer(out, analysis.photos_unplaced);
  out += ",\"tracks\":";
  append_record(analysis.tracks);
  out += ",\"bounds\":";
  if (analysis.bounds) {
    const auto& b = *analysis.bounds;
    out += '[';
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (i > 0) out += ',';
      json::append_number(out, b[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

}  // namespace olvix::analysis
