#include "olvix/core/quality.hpp"

namespace olvix::quality {

// Every comparison is written as "value < limit" (or ">"), so a NaN on either side makes it
// false and the reading passes that test: a broken side value must not hide a reading.
Quality judge(const measurement::Measurement& m, const settings::QualitySettings& s) {
  if (s.min_height && m.height && *m.height < *s.min_height) return Quality::on_ground;
  // 0.0 == -0.0, so both spellings of "no reflection" match.
  if (m.range && *m.range == 0.0) return Quality::no_reflection;
  if (s.min_signal && m.signal && *m.signal < *s.min_signal) return Quality::weak_signal;
  if (s.max_range && m.range && *m.range > *s.max_range) return Quality::too_far;
  if (s.min_satellites && m.satellites && *m.satellites < *s.min_satellites) return Quality::poor_fix;
  return Quality::ok;
}

const char* quality_name(Quality q) {
  switch (q) {
    case Quality::ok: return "ok";
    case Quality::no_reflection: return "no_reflection";
    case Quality::weak_signal: return "weak_signal";
    case Quality::too_far: return "too_far";
    case Quality::poor_fix: return "poor_fix";
    case Quality::on_ground: return "on_ground";
  }
  return "ok";
}

void write(json::Writer& w, Quality q) { w.string(quality_name(q)); }

}  // namespace olvix::quality
