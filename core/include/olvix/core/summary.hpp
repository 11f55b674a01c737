// summary.hpp: the statistics of one flight (times, verdict counts, peak, path length).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/flight.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/settings.hpp"

namespace olvix::summary {

// The six counters always add up to `records`.
struct FlightSummary {
  std::string file_name;
  std::string device;
  std::optional<datetime::Instant> started;  // earliest reading time; none without readings
  std::optional<datetime::Instant> ended;    // latest reading time
  std::uint64_t records = 0;
  std::uint64_t valid = 0;
  std::uint64_t weak_signal = 0;
  std::uint64_t no_reflection = 0;
  std::uint64_t too_far = 0;
  std::uint64_t poor_fix = 0;
  std::uint64_t on_ground = 0;
  std::optional<double> max_ppm_m;       // among the "ok" readings
  double track_m = 0;                    // haversine path over all readings in stored order
  std::optional<double> max_height;      // among all readings with a height
  std::optional<double> scanning_share;  // true flags / known flags, 0..1
};

// One pass over the readings; pure, never fails.
FlightSummary summarize(const devices::Flight& flight, const settings::QualitySettings& quality);

void write(json::Writer& w, const FlightSummary& s);

}  // namespace olvix::summary
