#include "olvix/core/settings.hpp"

#include <cmath>

namespace olvix::settings {

const char* level_name(Level level) {
  switch (level) {
    case Level::high: return "high";
    case Level::elevated: return "elevated";
    default: return "background";
  }
}

Level Levels::level_of(double ppm_m) const {
  if (ppm_m >= high) return Level::high;
  if (ppm_m >= elevated) return Level::elevated;
  return Level::background;
}

void write(json::Writer& w, Level level) { w.string(level_name(level)); }

void write(json::Writer& w, const QualitySettings& s) {
  w.begin_object();
  w.member("min_signal", s.min_signal);
  w.member("min_satellites", s.min_satellites);
  w.member("max_range", s.max_range);
  w.member("min_height", s.min_height);
  w.end_object();
}

void write(json::Writer& w, const Levels& s) {
  w.begin_object();
  w.member("elevated", s.elevated);
  w.member("high", s.high);
  w.end_object();
}

void write(json::Writer& w, const HotspotSettings& s) {
  w.begin_object();
  w.member("join_distance_m", s.join_distance_m);
  w.member("min_points", s.min_points);
  w.member("spike_ratio", s.spike_ratio);
  w.member("slant_offset_m", s.slant_offset_m);
  w.end_object();
}

void write(json::Writer& w, const AnalysisSettings& s) {
  w.begin_object();
  w.member("quality", s.quality);
  w.member("levels", s.levels);
  w.member("hotspots", s.hotspots);
  w.end_object();
}

namespace {

// A settings number must be finite: a parsed value built in code could carry NaN or infinity,
// and the search's comparisons are only meaningful on real numbers.
json::Status finite(std::string_view name, double v) {
  if (std::isfinite(v)) return {};
  return std::unexpected("invalid value: non-finite number, expected a finite `" + std::string(name) + "`");
}

json::Status number(const json::Value& object, std::string_view name, double& out) {
  OLVIX_TRY_READ(json::optional(object, name, out));
  return finite(name, out);
}

json::Status optional_number(const json::Value& object, std::string_view name, std::optional<double>& out) {
  OLVIX_TRY_READ(json::optional(object, name, out));
  return out ? finite(name, *out) : json::Status{};
}

}  // namespace

json::Status read(const json::Value& v, QualitySettings& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct QualitySettings"));
  QualitySettings s;
  OLVIX_TRY_READ(optional_number(v, "min_signal", s.min_signal));
  OLVIX_TRY_READ(json::optional(v, "min_satellites", s.min_satellites));
  OLVIX_TRY_READ(optional_number(v, "max_range", s.max_range));
  OLVIX_TRY_READ(optional_number(v, "min_height", s.min_height));
  out = s;
  return {};
}

json::Status read(const json::Value& v, Levels& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct Levels"));
  Levels s;
  OLVIX_TRY_READ(number(v, "elevated", s.elevated));
  OLVIX_TRY_READ(number(v, "high", s.high));
  out = s;
  return {};
}

json::Status read(const json::Value& v, HotspotSettings& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct HotspotSettings"));
  HotspotSettings s;
  OLVIX_TRY_READ(number(v, "join_distance_m", s.join_distance_m));
  OLVIX_TRY_READ(json::optional(v, "min_points", s.min_points));
  OLVIX_TRY_READ(number(v, "spike_ratio", s.spike_ratio));
  OLVIX_TRY_READ(number(v, "slant_offset_m", s.slant_offset_m));
  out = s;
  return {};
}

json::Status read(const json::Value& v, AnalysisSettings& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct AnalysisSettings"));
  AnalysisSettings s;
  OLVIX_TRY_READ(json::optional(v, "quality", s.quality));
  OLVIX_TRY_READ(json::optional(v, "levels", s.levels));
  OLVIX_TRY_READ(json::optional(v, "hotspots", s.hotspots));
  out = s;
  return {};
}

}  // namespace olvix::settings
