// number.hpp: reads one decimal number of a definition or a route file, locale-free.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace olvix::tracks::detail {

// Whether a decimal that from_chars found beyond the double range is too small rather than
// too large: the power of ten of its first significant digit, from the digits and the
// exponent together, is negative. "0.000…01" underflows without any exponent and
// "1000…0e-10" overflows with a negative one.
inline bool is_below_range(std::string_view decimal) {
  const std::size_t e = decimal.find_first_of("eE");
  const std::string_view mantissa = decimal.substr(0, e);
  std::int64_t exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = decimal.substr(e + 1);
    const bool minus = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    // Saturate: any exponent beyond a trillion decides the matter alone.
    for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000'000);
    if (minus) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return true;  // all zeros are never out of range
  const auto power = first < point ? static_cast<std::int64_t>(point - first) - 1
                                   : -static_cast<std::int64_t>(first - point);
  return power + exponent < 0;
}

// The usual decimal syntax over the whole text: an optional sign, digits with an optional
// fraction, an optional exponent; also the words for infinity and not-a-number. No blanks, no
// decimal comma. A value beyond the double range reads as infinity (or zero when too small), as
// a decimal parser would round it.
inline std::optional<double> parse_number(std::string_view s) {
  bool negative = false;
  std::string_view body = s;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // from_chars takes no sign of its own except '-', and none after a sign we removed; it also
  // takes "nan(…)", which is no word for not-a-number.
  if (body.empty() || body.front() == '+' || body.front() == '-' || body.back() == ')') return std::nullopt;
  double value = 0;
  const char* end = body.data() + body.size();
  auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    value = is_below_range(body) ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace olvix::tracks::detail
