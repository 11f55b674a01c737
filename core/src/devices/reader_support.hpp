// reader_support.hpp: the small pieces both log readers share (clamps, texts of row reasons).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/flight.hpp"

namespace olvix::devices::detail {

// Truncation toward zero, clamped first: a double at or past 2^64 (or 2^32) has no integer
// value of the target type, and casting it would be undefined behaviour.
inline std::uint64_t clamp_to_u64(double v) {
  if (!(v > 0)) return 0;  // negatives, zero and NaN
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}
inline std::uint32_t clamp_to_u32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(v);
}

// UTC = local - offset, or none when the result leaves the years that the patterns read.
std::optional<datetime::Instant> to_utc(const datetime::NaiveDateTime& local, std::int32_t offset_seconds);

// The shortest text that reads back as the same value, never with an exponent ("200", "95.5").
void append_plain(std::string& out, double v);
// "координаты вне Земли: {lat}, {lon}".
std::string off_earth_reason(double lat, double lon);
// Number of line feeds plus one: an upper bound of the rows, for `reserve`.
std::size_t count_lines(std::string_view text);
// The tally's warnings joined by single blanks.
std::string joined_warnings(const Skipped& tally);

}  // namespace olvix::devices::detail
