// reader_support.hpp: the small pieces both log readers share (clamps, byte scans, the time memo, row reasons).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/devices/flight.hpp"
#include "white_space.hpp"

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

// A character that is neither white space nor part of a multi-byte one.
inline bool is_visible_ascii(char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; }

// trim() for the hot loops: a cell that starts and ends with a visible ASCII character, as
// nearly every log cell does, has nothing to trim.
std::string_view trim_slow(std::string_view s);
inline std::string_view trim_cell(std::string_view s) {
  if (!s.empty() && is_visible_ascii(s.front()) && is_visible_ascii(s.back())) [[likely]]
    return s;
  return trim_slow(s);
}

// A plain decimal cell ("-55.1234567", "800", "45.3"), read in line in the BLV loop, which
// spends most of its time on such cells: an optional minus, digits, at most one point, more
// digits, nothing else, at most 19 bytes. Then the digits fit in 64 bits and at most 18 of
// them follow the point; with the mantissa at most 2^53 it and the power of ten are exact
// doubles, so their one IEEE division is the correctly rounded value, as from_chars gives it.
// Anything else (a comma, a plus sign, an exponent, blanks, long mantissas) returns false and
// is left to devices::number, which reads these cells the same way.
inline bool plain_decimal(std::string_view s, double& out) {
  static constexpr double powers[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  if (s.size() - 1 >= 19) return false;  // empty (the subtraction wraps) or too long
  const char* p = s.data();
  const char* const end = p + s.size();
  const bool negative = *p == '-';
  p += negative;
  const char* const first = p;
  std::uint64_t mantissa = 0;
  unsigned d = 0;
  while (p < end && (d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
    mantissa = mantissa * 10 + d;
    ++p;
  }
  std::size_t fraction = 0;
  if (p < end) {
    if (*p != '.') return false;
    const char* const fraction_begin = ++p;
    while (p < end && (d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
      mantissa = mantissa * 10 + d;
      ++p;
    }
    if (p != end) return false;
    fraction = static_cast<std::size_t>(end - fraction_begin);
    if (fraction_begin - 1 == first && fraction == 0) return false;  // "." or "-." alone
  } else if (p == first) {
    return false;  // "-" alone
  }
  if (mantissa > (std::uint64_t{1} << 53)) return false;
  const double v = static_cast<double>(mantissa) / powers[fraction];
  out = negative ? -v : v;
  return true;
}

// devices::number for the hot loops: a plain decimal without the call, the rest as it reads.
inline std::optional<double> cell_number(std::string_view s) {
  double v;
  if (plain_decimal(s, v)) [[likely]]
    return v;
  return number(s);
}

// Byte search eight bytes at a time (SWAR), for the field scans of both readers.
constexpr std::uint64_t bytes_of(unsigned char c) { return 0x0101010101010101ull * c; }
// The high bit of each zero byte of `v`. Exact for the lowest zero byte, which is all the scans
// use: a borrow runs only upward, out of a zero byte. The first zero byte of a word loaded
// little-endian is then at std::countr_zero(result) / 8.
constexpr std::uint64_t zero_bytes(std::uint64_t v) { return (v - bytes_of(1)) & ~v & bytes_of(0x80); }

// The instant of the last time text read. A log at 50 Hz repeats each time text in runs of
// fifty rows, and reading a text is a pure function of it, so a repeat takes the kept instant.
// The text is copied (once a second of the log, into the same buffer): a field may live in the
// CSV reader's scratch text, which the next record overwrites.
class TimeMemo {
 public:
  std::optional<datetime::Instant> find(std::string_view text) const {
    if (kept_ && text == text_) return utc_;
    return std::nullopt;
  }
  void keep(std::string_view text, const datetime::Instant& utc) {
    text_.assign(text);
    utc_ = utc;
    kept_ = true;
  }

 private:
  std::string text_;
  datetime::Instant utc_;
  bool kept_ = false;
};

// UTC = local - offset, or none when the result leaves the four-digit years 0000..9999.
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
