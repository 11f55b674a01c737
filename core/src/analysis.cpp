#include "olvix/core/analysis.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstring>
#include <new>
#include <span>

#include "olvix/core/import.hpp"
#include "olvix/core/store/flight_cache.hpp"
#include "olvix/core/tracks/distance.hpp"
#include "fast_number.hpp"
#include "parallel.hpp"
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

FlightView view_of(const devices::Flight& flight, const store::FlightFile& file,
                   const settings::AnalysisSettings& settings, std::optional<std::array<double, 4>>& bounds) {
  FlightView view;
  view.stored = file.stored;
  view.summary = summary::summarize(flight, settings.quality);
  view.warnings = flight.warnings;
  view.points.reserve(flight.measurements.size());
  detail::advise_huge_pages(view.points.data(), view.points.capacity() * sizeof(Point));
  for (const auto& m : flight.measurements) {
    view.points.push_back(point_of(m, settings));
    widen(bounds, m.lon, m.lat);
  }
  return view;
}

// The flights come from the process's cache when their logs are unchanged (the rest are read in
// parallel), and the independent parts run side by side: the search, the routes, the photos
// and one view per flight. Every part writes its own slot, and the slots are joined in the
// order of the one-after-the-other analysis, so the result is the same to the bit.
store::Result<SurveyAnalysis> analyze_survey(const store::Store& store, const store::Survey& survey) {
  auto lent = store::lend_flights(store, survey);
  if (!lent) return std::unexpected(std::move(lent).error());
  const std::span<const devices::Flight> flights = lent->flights();

  SurveyAnalysis out;
  store::Result<std::vector<tracks::Track>> routes = std::vector<tracks::Track>{};
  store::Result<import::PlacedPhotos> placed = import::PlacedPhotos{};
  const std::size_t count = std::min(flights.size(), survey.flights.size());
  out.flights.resize(count);
  std::vector<std::optional<std::array<double, 4>>> flight_bounds(count);
  constexpr std::size_t fixed_tasks = 3;
  detail::parallel_for(fixed_tasks + count, detail::worker_count(), [&](std::size_t task) {
    switch (task) {
      case 0: out.search = hotspots::find(flights, survey.settings); break;
      case 1: routes = store.tracks(survey.object_id); break;
      case 2: placed = import::placed_photos(store, survey, flights); break;
      default: {
        const std::size_t i = task - fixed_tasks;
        out.flights[i] = view_of(flights[i], survey.flights[i], survey.settings, flight_bounds[i]);
      }
    }
  });
  if (!routes) return std::unexpected(std::move(routes).error());
  out.tracks = std::move(*routes);
  fill_track_distances(out.tracks, out.search.hotspots);
  if (!placed) return std::unexpected(std::move(placed).error());
  out.photos = std::move(placed->placed);
  out.photos_unplaced = placed->unplaced;
  // Folding each flight's bounds in flight order gives the fold over every reading: the minimum
  // and maximum keep the first of equal values either way.
  for (const auto& b : flight_bounds) {
    if (!b) continue;
    if (!out.bounds) {
      out.bounds = b;
      continue;
    }
    auto& total = *out.bounds;
    total[0] = detail::min_ignoring_nan(total[0], (*b)[0]);
    total[1] = detail::min_ignoring_nan(total[1], (*b)[1]);
    total[2] = detail::max_ignoring_nan(total[2], (*b)[2]);
    total[3] = detail::max_ignoring_nan(total[3], (*b)[3]);
  }
  return out;
}

}  // namespace

store::Result<SurveyAnalysis> analyze(const store::Store& store, const store::Survey& survey) {
  // A million readings take a few hundred megabytes: memory running out is this analysis's
  // error, and the process lives on.
  try {
    return analyze_survey(store, survey);
  } catch (const std::bad_alloc&) {
    return std::unexpected(store::StoreError::out_of_memory());
  }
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

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

char* put_integer(char* p, std::integral auto v) {
  return std::to_chars(p, p + 24, v).ptr;  // 24 bytes always hold a 64-bit integer
}

char* put_optional(char* p, const std::optional<double>& v) {
  return v ? detail::write_number_fast(p, *v) : put(p, "null");
}

// Room for the longest point: the keys and punctuation, two 64-bit integers, seven numbers, the
// longest verdict and a flag.
constexpr std::size_t point_bytes_max = 80 + 2 * 24 + 7 * detail::number_bytes_max + 16 + 8;
// Points are written in runs of this many into room made for the longest ones, so the answer
// never needs more than one run's worth of spare room.
constexpr std::size_t points_per_run = 1024;

// The same text as `write(Writer&, const Point&)`, written directly: a large survey has
// hundreds of thousands of points, and the writer's per-value bookkeeping would dominate.
char* put_point(char* p, const Point& point) {
  p = put(p, "{\"seq\":");
  p = put_integer(p, point.seq);
  p = put(p, ",\"t\":");
  p = put_integer(p, point.t);
  p = put(p, ",\"lat\":");
  p = detail::write_number_fast(p, point.lat);
  p = put(p, ",\"lon\":");
  p = detail::write_number_fast(p, point.lon);
  p = put(p, ",\"h\":");
  p = put_optional(p, point.h);
  p = put(p, ",\"v\":");
  p = detail::write_number_fast(p, point.v);
  p = put(p, ",\"s\":");
  p = put_optional(p, point.s);
  p = put(p, ",\"r\":");
  p = put_optional(p, point.r);
  p = put(p, ",\"q\":\"");
  const char* name = quality::quality_name(point.q);  // plain ASCII names, nothing to escape
  const std::size_t name_size = std::strlen(name);
  std::memcpy(p, name, name_size);
  p += name_size;
  p = point.sc ? (*point.sc ? put(p, "\",\"sc\":true") : put(p, "\",\"sc\":false")) : put(p, "\",\"sc\":null");
  if (point.o) {
    p = put(p, ",\"o\":");
    p = detail::write_number_fast(p, *point.o);
  }
  *p++ = '}';
  return p;
}

// Appends the points separated by commas, and one before the first when they continue a list.
void append_points(std::string& out, std::span<const Point> points, bool continues = false) {
  for (std::size_t first = 0; first < points.size(); first += points_per_run) {
    const std::size_t count = std::min(points_per_run, points.size() - first);
    const std::size_t used = out.size();
    out.resize_and_overwrite(used + count * point_bytes_max, [&](char* text, std::size_t) {
      char* p = text + used;
      for (std::size_t k = first; k < first + count; ++k) {
        if (k > 0 || continues) *p++ = ',';
        p = put_point(p, points[k]);
      }
      return static_cast<std::size_t>(p - text);
    });
  }
}

// The points' text in slices written side by side, when the answer is large and the machine
// has more than one core; empty otherwise, and the points are written in line. `slices[f]` are
// flight f's slices in order.
constexpr std::size_t points_per_slice = 32 * 1024;
constexpr std::size_t points_worth_slicing = 4 * points_per_slice;

std::vector<std::vector<std::string>> sliced_points(const SurveyAnalysis& analysis) {
  std::size_t total = 0;
  for (const auto& view : analysis.flights) total += view.points.size();
  const std::size_t workers = detail::worker_count();
  if (workers < 2 || total < points_worth_slicing) return {};
  struct Slice {
    std::size_t flight, first, count;
  };
  std::vector<Slice> slices;
  std::vector<std::vector<std::string>> texts(analysis.flights.size());
  for (std::size_t f = 0; f < analysis.flights.size(); ++f) {
    const std::size_t points = analysis.flights[f].points.size();
    for (std::size_t first = 0; first < points; first += points_per_slice)
      slices.push_back({f, first, std::min(points_per_slice, points - first)});
    texts[f].resize((points + points_per_slice - 1) / points_per_slice);
  }
  detail::parallel_for(slices.size(), workers, [&](std::size_t k) {
    const Slice& slice = slices[k];
    const auto& points = analysis.flights[slice.flight].points;
    std::string& text = texts[slice.flight][slice.first / points_per_slice];
    text.reserve(140 * slice.count + points_per_run * point_bytes_max);
    detail::advise_huge_pages(text.data(), text.capacity());
    append_points(text, std::span(points).subspan(slice.first, slice.count), slice.first > 0);
  });
  return texts;
}

void append_integer(std::string& out, std::integral auto v) {
  char buf[24];
  out.append(buf, put_integer(buf, v));
}

}  // namespace

std::string to_json(const SurveyAnalysis& analysis) {
  // About 120 bytes per point and 40 per route position, and the room for one run of the
  // longest points; a little over is cheaper than a reallocation of tens of megabytes.
  std::size_t bytes = 4096 + points_per_run * point_bytes_max +
                      400 * (analysis.search.hotspots.size() + analysis.search.spikes.size() +
                             analysis.search.rings.size() + analysis.photos.size());
  for (const auto& view : analysis.flights) bytes += 1024 + 140 * view.points.size();
  for (const auto& track : analysis.tracks) {
    bytes += 256 + 48 * track.points.size();
    for (const auto& line : track.lines) bytes += 48 * line.size();
  }
  const std::vector<std::vector<std::string>> slices = sliced_points(analysis);
  std::string out;
  out.reserve(bytes);
  detail::advise_huge_pages(out.data(), out.capacity());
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
    if (slices.empty()) {
      append_points(out, view.points);
    } else {
      for (const std::string& slice : slices[i]) out += slice;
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
