// measurement.hpp: one reading of a detector's flight log and its concentration unit.
#pragma once

#include <cstdint>
#include <optional>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"

namespace olvix::measurement {

// The unit of a reading's concentration.
enum class Unit : std::uint8_t {
  PpmM,  // ppm·m
  LelM,  // %LEL·m, 500 ppm·m each
};

// One reading; optional values stay absent through every step (never 0 or false).
struct Measurement {
  std::uint64_t seq = 0;
  datetime::Instant time;
  double lat = 0;
  double lon = 0;
  std::optional<double> height;
  double value = 0;
  Unit unit = Unit::PpmM;
  std::optional<double> signal;
  std::optional<double> range;  // metres; 0 means the beam got no reflection
  std::optional<std::uint32_t> satellites;
  std::optional<bool> scanning;
};

// The reading's concentration in ppm·m: value × 500 for %LEL·m, unchanged for ppm·m.
inline double ppm_m(const Measurement& m) { return (m.unit == Unit::LelM ? 500.0 : 1.0) * m.value; }

// "PpmM" / "LelM".
const char* unit_name(Unit unit);
void write(json::Writer& w, Unit unit);
// The two names exactly, or an object whose only key is one of them with the value null.
json::Status read(const json::Value& v, Unit& out);
// All eleven keys, compact form (the column-mapping test's answer).
void write(json::Writer& w, const Measurement& m);

}  // namespace olvix::measurement
