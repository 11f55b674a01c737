// settings.hpp: the settings a survey is analysed under, and the level of a concentration.
//
// Plain values: nothing is range-checked or clamped here; the quality rule and the hotspot
// search say how zero and negative values act.
#pragma once

#include <cstdint>
#include <optional>

#include "olvix/core/json.hpp"

namespace olvix::settings {

// Reliability tests of single readings; an absent value switches its test off.
struct QualitySettings {
  std::optional<double> min_signal = 200.0;
  std::optional<std::uint32_t> min_satellites;
  std::optional<double> max_range = 300.0;  // metres
  std::optional<double> min_height = 3.0;   // metres
  friend bool operator==(const QualitySettings&, const QualitySettings&) = default;
};

enum class Level : std::uint8_t { background, elevated, high };
const char* level_name(Level level);

// Concentration thresholds in ppm·m.
struct Levels {
  double elevated = 100.0;
  double high = 1000.0;
  // high first, then elevated; NaN is background.
  Level level_of(double ppm_m) const;
  friend bool operator==(const Levels&, const Levels&) = default;
};

struct HotspotSettings {
  double join_distance_m = 15.0;
  std::uint64_t min_points = 2;  // 0 acts as 1
  double spike_ratio = 5.0;
  double slant_offset_m = 25.0;
  friend bool operator==(const HotspotSettings&, const HotspotSettings&) = default;
};

struct AnalysisSettings {
  QualitySettings quality;
  Levels levels;
  HotspotSettings hotspots;
  friend bool operator==(const AnalysisSettings&, const AnalysisSettings&) = default;
};

void write(json::Writer& w, Level level);
void write(json::Writer& w, const QualitySettings& s);
void write(json::Writer& w, const Levels& s);
void write(json::Writer& w, const HotspotSettings& s);
void write(json::Writer& w, const AnalysisSettings& s);
// Missing keys take their defaults, an explicit null switches a quality test off, and
// non-finite numbers are refused (they can only come from a parsed value built in code).
json::Status read(const json::Value& v, QualitySettings& out);
json::Status read(const json::Value& v, Levels& out);
json::Status read(const json::Value& v, HotspotSettings& out);
json::Status read(const json::Value& v, AnalysisSettings& out);

}  // namespace olvix::settings
