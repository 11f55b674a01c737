// analysis.hpp: the whole analysis of one survey, recomputed from its stored logs on every call
// (a log unchanged since an earlier analysis is not read again: see store/flight_cache.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "olvix/core/hotspots.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/photos.hpp"
#include "olvix/core/quality.hpp"
#include "olvix/core/store/store.hpp"
#include "olvix/core/summary.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::analysis {

// One reading for the map and the charts, with short JSON keys.
struct Point {
  std::uint64_t seq = 0;
  std::int64_t t = 0;  // milliseconds since 1970, floored
  double lat = 0;
  double lon = 0;
  std::optional<double> h;
  double v = 0;  // ppm·m
  std::optional<double> s;
  std::optional<double> r;
  quality::Quality q = quality::Quality::ok;
  std::optional<bool> sc;
  std::optional<double> o;  // slant offset rounded to 0.1 m; the key is left out when absent
};

struct FlightView {
  std::string stored;
  summary::FlightSummary summary;
  std::vector<std::string> warnings;
  std::vector<Point> points;  // every reading, in stored order
};

struct SurveyAnalysis {
  std::vector<FlightView> flights;  // in the survey's flight order
  hotspots::HotspotSearch search;   // with track_distance_m filled in
  std::vector<photos::PlacedPhoto> photos;
  std::uint64_t photos_unplaced = 0;
  std::vector<tracks::Track> tracks;
  // [min lon, min lat, max lon, max lat] over every reading; none without readings.
  std::optional<std::array<double, 4>> bounds;
};

// Loads the flights, searches them, measures each hotspot's distance to the site's routes,
// places the photos and builds the flight views. Fails only with the store's error (a survey
// folder, route or photo folder that cannot be read, or memory running out); an unreadable log
// is an empty flight with a warning. Writes nothing, takes no store lock; safe to call from
// several threads at once. Uses a few threads of its own, sized to the machine; the result is
// the same to the bit as that of reading and working one step after the other.
store::Result<SurveyAnalysis> analyze(const store::Store& store, const store::Survey& survey);

void write(json::Writer& w, const Point& p);
void write(json::Writer& w, const FlightView& view);
void write(json::Writer& w, const SurveyAnalysis& analysis);
// The compact answer, streamed into one string reserved from an estimate of its size; the
// points of a large analysis are written in slices side by side, to the same text.
std::string to_json(const SurveyAnalysis& analysis);

}  // namespace olvix::analysis
