#include "olvix/report/format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "olvix/core/text.hpp"
#include "olvix/report/jpeg.hpp"

namespace olvix::report::build {

namespace {

constexpr std::string_view no_break_space = "\u00A0";
constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int32_t moscow_minutes = 180;
constexpr std::int32_t fallback_offset_seconds = 3 * 3600;
constexpr std::size_t criterion_max_decimals = 3;

// Non-finite values as the act prints them; std::to_chars would give "nan".
std::optional<std::string> non_finite(double value) {
  if (std::isnan(value)) return std::string("NaN");
  if (std::isinf(value)) return std::string(value < 0 ? "-inf" : "inf");
  return std::nullopt;
}

// A double's exact value never has more than 1074 fraction digits (5e-324 has exactly that
// many); later ones could only be zeros. A larger count is cut to this before anything is
// made for it, so a count of 2^64 - 1 neither aborts nor allocates gigabytes.
constexpr std::size_t exact_decimals = 1074;

// Fixed notation; libstdc++'s to_chars with a precision is exact (Ryu printf), rounding a
// tie to the even digit, and never switches to an exponent.
std::string fixed(double value, std::size_t decimals) {
  decimals = std::min(decimals, exact_decimals);
  // The largest double has 309 integer digits.
  std::vector<char> buffer(320 + decimals);
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                 static_cast<int>(decimals));
  if (ec != std::errc{}) return std::string("NaN");  // unreachable: the buffer always suffices
  return std::string(buffer.data(), end);
}

void append_two(std::string& out, std::uint32_t n) {
  out += static_cast<char>('0' + (n / 10) % 10);
  out += static_cast<char>('0' + n % 10);
}

void append_year(std::string& out, std::int32_t year) {
  if (year < 0) out += '-';
  const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(year)));
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
  (void)ec;
  out.append(4 - std::min<std::size_t>(4, static_cast<std::size_t>(end - digits)), '0');
  out.append(digits, end);
}

constexpr std::array<std::string_view, 12> genitive_months = {
    "января", "февраля", "марта", "апреля", "мая", "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря"};

}  // namespace

std::string num(double value, std::size_t decimals) {
  if (auto special = non_finite(value)) return *special;
  const std::string text = fixed(value, decimals);
  std::string_view integer = text;
  std::string_view fraction;
  if (auto point = text.find('.'); point != std::string::npos) {
    integer = std::string_view(text).substr(0, point);
    fraction = std::string_view(text).substr(point + 1);
  }
  const bool negative = !integer.empty() && integer.front() == '-';
  if (negative) integer.remove_prefix(1);

  std::string out;
  out.reserve(text.size() + integer.size() / 3 * no_break_space.size() + 1);
  if (negative) out += '-';
  for (std::size_t at = 0; at < integer.size(); ++at) {
    if (at > 0 && (integer.size() - at) % 3 == 0) out += no_break_space;
    out += integer[at];
  }
  if (!fraction.empty() || decimals > 0) {
    out += ',';
    out += fraction;
  }
  return out;
}

std::string criterion(double value) {
  if (!std::isfinite(value) || value == std::trunc(value)) return num(value, 0);
  for (std::size_t decimals = 1; decimals < criterion_max_decimals; ++decimals) {
    const std::string text = fixed(value, decimals);
    double back = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    if (ec == std::errc{} && ptr == text.data() + text.size() && back == value) return num(value, decimals);
  }
  return num(value, criterion_max_decimals);
}

std::string coordinate(double degrees) {
  if (auto special = non_finite(degrees)) return *special;
  return fixed(degrees, 6);
}

std::int32_t offset_seconds(std::int32_t minutes) {
  const std::int64_t seconds = static_cast<std::int64_t>(minutes) * 60;
  if (seconds <= -seconds_per_day || seconds >= seconds_per_day) return fallback_offset_seconds;
  return static_cast<std::int32_t>(seconds);
}

std::string zone_label(std::int32_t minutes) {
  const std::int64_t seconds = static_cast<std::int64_t>(minutes) * 60;
  // The label names the offset the times were shifted by, so the fallback reads МСК too.
  if (minutes == moscow_minutes || seconds <= -seconds_per_day || seconds >= seconds_per_day) return "МСК";
  const double hours = static_cast<double>(minutes) / 60.0;
  char digits[64];
  // Shortest round-trip digits without an exponent; a whole number has no ".0".
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(hours), std::chars_format::fixed);
  (void)ec;
  std::string out = "UTC";
  out += minutes < 0 ? '-' : '+';
  out.append(digits, end);
  return out;
}

datetime::Date local_date(const datetime::Instant& instant, std::int32_t offset_seconds) {
  return datetime::to_naive(instant, offset_seconds).date;
}

std::string short_date(const datetime::Date& date) {
  std::string out;
  append_two(out, date.day);
  out += '.';
  append_two(out, date.month);
  out += '.';
  append_year(out, date.year);
  return out;
}

std::string short_date(const datetime::Instant& instant, std::int32_t offset_seconds) {
  return short_date(local_date(instant, offset_seconds));
}

std::string clock_time(const datetime::Instant& instant, std::int32_t offset_seconds) {
  const auto local = datetime::to_naive(instant, offset_seconds);
  std::string out;
  append_two(out, local.hour);
  out += ':';
  append_two(out, local.minute);
  out += ':';
  append_two(out, local.second);
  return out;
}

std::string long_date(const datetime::Date& date) {
  std::string out = "«";
  append_two(out, date.day);
  out += "» ";
  out += genitive_months[(date.month >= 1 && date.month <= 12) ? date.month - 1 : 0];
  out += ' ';
  append_year(out, date.year);
  out += " г.";
  return out;
}

std::string trimmed(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::string(text::trim(text::lossy_utf8(text)));
  return std::string(text::trim(text));
}

std::string or_missing(std::string_view text) {
  std::string out = trimmed(text);
  if (out.empty()) return std::string(missing);
  return out;
}

std::optional<model::Image> image(model::Bytes bytes, std::string_view source) {
  if (!bytes) return std::nullopt;
  const auto info = jpeg::info(*bytes);
  if (!info) return std::nullopt;
  return model::Image{.bytes = std::move(bytes), .source = std::string(source), .width = info->width,
                      .height = info->height};
}

}  // namespace olvix::report::build
