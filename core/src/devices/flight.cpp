#include "olvix/core/devices/flight.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "devices/reader_support.hpp"
#include "devices/reader_texts.hpp"
#include "white_space.hpp"

namespace olvix::devices {

std::optional<datetime::Instant> Flight::started() const {
  if (measurements.empty()) return std::nullopt;
  return std::min_element(measurements.begin(), measurements.end(),
                          [](const auto& a, const auto& b) { return a.time < b.time; })
      ->time;
}

std::optional<datetime::Instant> Flight::ended() const {
  if (measurements.empty()) return std::nullopt;
  return std::max_element(measurements.begin(), measurements.end(),
                          [](const auto& a, const auto& b) { return a.time < b.time; })
      ->time;
}

ParseError ParseError::io(std::string_view system_text) {
  std::string text(texts::log_unreadable);
  text.append(system_text);
  return ParseError{Kind::io, std::move(text)};
}

ParseError ParseError::empty() { return ParseError{Kind::empty, std::string(texts::log_empty)}; }

ParseError ParseError::message(std::string text) { return ParseError{Kind::message, std::move(text)}; }

namespace {

void append_count(std::string& out, std::uint64_t n) {
  std::array<char, 24> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), n);
  (void)ec;
  out.append(buf.data(), end);
}

}  // namespace

void Skipped::broken(std::uint64_t row, std::string_view reason) {
  ++broken_rows;
  if (first) return;
  std::string text(texts::row_prefix);
  append_count(text, row);
  text.append(": ");
  text.append(reason);
  first = std::move(text);
}

std::vector<std::string> Skipped::into_warnings(Skipped tally) {
  std::vector<std::string> out;
  if (tally.no_coords > 0) {
    std::string w(texts::warn_no_coords_before);
    append_count(w, tally.no_coords);
    w.append(texts::warn_no_coords_after);
    out.push_back(std::move(w));
  }
  if (tally.broken_rows > 0) {
    std::string w(texts::warn_broken_before);
    append_count(w, tally.broken_rows);
    w.append(texts::warn_broken_middle);
    w.append(tally.first.value_or(std::string()));
    w.append(texts::warn_broken_after);
    out.push_back(std::move(w));
  }
  return out;
}

namespace {

// from_chars refuses a value too small for a double just as one too large. A tiny value is
// a number all the same (it reads as zero), so tell the two apart by the decimal magnitude
// of the leading significant digit. `s` is already known to be a well-formed number.
bool is_underflow(std::string_view s) {
  std::size_t pos = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  std::int64_t magnitude = 0;
  bool seen_digit = false, after_point = false;
  std::int64_t int_digits = 0, leading_fraction_zeros = 0;
  for (; pos < s.size() && s[pos] != 'e' && s[pos] != 'E'; ++pos) {
    const char c = s[pos];
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) {
      if (seen_digit || c != '0') {
        seen_digit = true;
        ++int_digits;
      }
    } else if (!seen_digit) {
      if (c == '0') ++leading_fraction_zeros;
      else seen_digit = true;
    }
  }
  if (!seen_digit) return true;  // all zeros cannot overflow
  magnitude = int_digits > 0 ? int_digits - 1 : -(leading_fraction_zeros + 1);
  std::int64_t exponent = 0;
  if (pos < s.size()) {
    ++pos;
    bool negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) negative = s[pos++] == '-';
    for (; pos < s.size(); ++pos) exponent = std::min<std::int64_t>(exponent * 10 + (s[pos] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent < 0;
}

std::optional<double> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::string_view digits = s;
  // from_chars takes no plus sign; the notation does, but only one sign.
  if (digits[0] == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits[0] == '-') return std::nullopt;
  }
  double v = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, v, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    if (!is_underflow(s)) return std::nullopt;
    return digits[0] == '-' ? -0.0 : 0.0;
  }
  if (ec != std::errc{}) return std::nullopt;
  return v;
}

// Clinger's fast path: a decimal m·10^e with m <= 2^53 and |e| <= 22 is one correctly rounded
// IEEE multiplication or division of two exact doubles, so it needs no big-number work. Log
// cells are nearly always such numbers; everything else (long mantissas, large exponents,
// inf, nan, malformed text) goes to from_chars, so the result is the same either way.
// `comma_point` also takes a comma as the decimal point (the second try of `number`).
bool fast_decimal(std::string_view s, bool comma_point, double& out) {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = s.data();
  const char* end = p + s.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Up to 19 digits in all (leading zeros included) always fit in 64 bits.
  std::uint64_t mantissa = 0;
  const char* int_begin = p;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t digits = p - int_begin;
  std::int64_t exponent = 0;
  if (p < end && (*p == '.' || (comma_point && *p == ','))) {
    const char* frac_begin = ++p;
    while (p < end && static_cast<unsigned char>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    exponent = -(p - frac_begin);
    digits += p - frac_begin;
  }
  if (digits == 0 || digits > 19) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p < end && (*p == '+' || *p == '-')) exp_negative = *p++ == '-';
    if (p >= end) return false;
    std::int64_t e = 0;
    for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) e = std::min<std::int64_t>(e * 10 + (*p - '0'), 1'000'000);
    exponent += exp_negative ? -e : e;
  }
  if (p != end) return false;
  if (mantissa == 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  if (mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) return false;
  const double m = static_cast<double>(mantissa);
  const double v = exponent < 0 ? m / powers[-exponent] : m * powers[exponent];
  out = negative ? -v : v;
  return true;
}

}  // namespace

std::optional<double> number(std::string_view text) {
  const std::string_view s = detail::trim_cell(text);
  if (s.empty()) return std::nullopt;
  // With a single decimal separator, comma or point, both tries of the rule give this value:
  // from_chars never takes a comma, so a text with one only reads on the second try.
  double fast = 0;
  if (fast_decimal(s, true, fast)) return fast;
  std::optional<double> v;
  if (std::memchr(s.data(), ',', s.size()) == nullptr) {
    v = parse_decimal(s);
  } else {
    std::array<char, 64> small;
    std::string large;
    char* buf = small.data();
    if (s.size() > small.size()) {
      large.assign(s);
      buf = large.data();
    } else {
      std::copy(s.begin(), s.end(), buf);
    }
    std::replace(buf, buf + s.size(), ',', '.');
    v = parse_decimal(std::string_view(buf, s.size()));
  }
  // inf, nan and the like parse, but a log value that is not finite is no value.
  if (v && !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace olvix::devices
