/*
 * Reduces one flight to its key figures in a single pass over the measurements, and writes those
 * figures as a JSON object. Each measurement is judged once and counted under one quality, while
 * time span, height and path length take in measurements of every quality. Figures with nothing to
 * rest on stay absent rather than zero.
 */
#include "olvix/core/summary.hpp"

#include "olvix/core/quality.hpp"
#include "search_math.hpp"

namespace olvix::summary {

namespace {

// A running maximum that starts absent and ignores NaN operands once it holds a value.
void raise(std::optional<double>& current, double v) {
  current = current ? detail::max_ignoring_nan(*current, v) : v;
}

}  // namespace

FlightSummary summarize(const devices::Flight& flight, const settings::QualitySettings& quality) {
  FlightSummary s;
  s.file_name = flight.file_name;
  s.device = flight.device;
  s.records = flight.measurements.size();
  std::uint64_t known_flags = 0;
  std::uint64_t true_flags = 0;
  const measurement::Measurement* previous = nullptr;
  // The cosine of the previous latitude is kept because each point ends one step and starts the
  // next; this way it is computed once.
  double previous_cos = 0;
  for (const auto& m : flight.measurements) {
    // Earliest and latest as instants: logs are not always stored in time order.
    if (!s.started || m.time < *s.started) s.started = m.time;
    if (!s.ended || m.time > *s.ended) s.ended = m.time;
    switch (quality::judge(m, quality)) {
      case quality::Quality::ok:
        ++s.valid;
        // Only measurements judged ok can raise this maximum, so a flight without any leaves it
        // absent.
        raise(s.max_ppm_m, measurement::ppm_m(m));
        break;
      case quality::Quality::no_reflection: ++s.no_reflection; break;
      case quality::Quality::weak_signal: ++s.weak_signal; break;
      case quality::Quality::too_far: ++s.too_far; break;
      case quality::Quality::poor_fix: ++s.poor_fix; break;
      case quality::Quality::on_ground: ++s.on_ground; break;
    }
    if (m.height) raise(s.max_height, *m.height);
    if (m.scanning) {
      ++known_flags;
      // Measurements without the flag stay out of both counters.
      if (*m.scanning) ++true_flags;
    }
    // Every step counts, jumps included: the path is what was flown as logged.
    const double cos_lat = detail::cos_latitude(m.lat);
    if (previous) s.track_m += detail::haversine_m(previous->lat, previous->lon, previous_cos, m.lat, m.lon, cos_lat);
    previous = &m;
    previous_cos = cos_lat;
  }
  // With 10 records, 8 carrying the flag and 2 of those true, the share is 2 / 8 = 0.25. With no
  // flags it stays absent, which also avoids dividing by zero.
  if (known_flags > 0) s.scanning_share = static_cast<double>(true_flags) / static_cast<double>(known_flags);
  return s;
}

namespace {

// An absent time is written as null, so the key is still there for a flight without measurements.
void instant_or_null(json::Writer& w, const std::optional<datetime::Instant>& t) {
  if (t) w.string(datetime::to_rfc3339(*t));
  else w.null();
}

}  // namespace

void write(json::Writer& w, const FlightSummary& s) {
  w.begin_object();
  w.member("file_name", s.file_name);
  w.member("device", s.device);
  w.key("started");
  instant_or_null(w, s.started);
  w.key("ended");
  instant_or_null(w, s.ended);
  w.member("records", s.records);
  w.member("valid", s.valid);
  w.member("weak_signal", s.weak_signal);
  w.member("no_reflection", s.no_reflection);
  w.member("too_far", s.too_far);
  w.member("poor_fix", s.poor_fix);
  w.member("on_ground", s.on_ground);
  w.member("max_ppm_m", s.max_ppm_m);
  w.member("track_m", s.track_m);
  w.member("max_height", s.max_height);
  w.member("scanning_share", s.scanning_share);
  w.end_object();
}

}  // namespace olvix::summary
