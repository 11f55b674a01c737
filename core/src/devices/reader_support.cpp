#include "devices/reader_support.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "devices/reader_texts.hpp"
#include "olvix/core/text.hpp"
#include "olvix/core/time_pattern.hpp"

namespace olvix::devices::detail {

std::optional<datetime::Instant> to_utc(const datetime::NaiveDateTime& local, std::int32_t offset_seconds) {
  // The bounds are the first and the last instant of the four-digit years: a time that the
  // offset pushes past them would be written as "10000-01-01T00:59:59Z" or "-0001-…", which
  // the RFC 3339 reader refuses and the page cannot parse.
  static const datetime::Instant lowest = datetime::from_naive(datetime::NaiveDateTime{{0, 1, 1}, 0, 0, 0, 0}, 0);
  static const datetime::Instant highest =
      datetime::from_naive(datetime::NaiveDateTime{{9999, 12, 31}, 23, 59, 60, 999'999'999}, 0);
  const datetime::Instant utc = datetime::from_naive(local, offset_seconds);
  if (utc < lowest || utc > highest) return std::nullopt;
  return utc;
}

// Out of line, so that the shortcut in trim_cell stays small enough to inline everywhere.
std::string_view trim_slow(std::string_view s) { return olvix::detail::trim(s); }

void append_plain(std::string& out, double v) {
  // Fixed notation of the shortest round trip: at most 309 integer digits or 1074 decimals.
  std::array<char, 1100> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  if (ec != std::errc{}) return;
  out.append(buf.data(), end);
}

std::string off_earth_reason(double lat, double lon) {
  std::string out(texts::coords_off_earth);
  append_plain(out, lat);
  out.append(", ");
  append_plain(out, lon);
  return out;
}

std::size_t count_lines(std::string_view text) {
  std::size_t lines = 1;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!hit) break;
    ++lines;
    p = static_cast<const char*>(hit) + 1;
  }
  return lines;
}

std::string joined_warnings(const Skipped& tally) {
  std::string out;
  for (const std::string& w : Skipped::into_warnings(tally)) {
    if (!out.empty()) out.push_back(' ');
    out.append(w);
  }
  return out;
}

}  // namespace olvix::devices::detail
