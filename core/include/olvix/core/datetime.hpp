// datetime.hpp: instants, calendar dates and their RFC 3339 / year-month-day texts.
//
// Everything here is locale-free and computed with the proleptic Gregorian calendar
// (C++20 <chrono> calendar types underneath). A leap second is carried as
// nanos >= 1'000'000'000 on second 59, the way our readers produce it.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace olvix::datetime {

constexpr std::int64_t nanos_per_second = 1'000'000'000;

// A point in time: whole seconds since 1970-01-01T00:00:00Z and the nanoseconds past them.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0..999'999'999, or up to 1'999'999'999 inside a leap second
  friend auto operator<=>(const Instant&, const Instant&) = default;
};

// A calendar date without time or zone.
struct Date {
  std::int32_t year = 1970;
  std::uint32_t month = 1;  // 1..12
  std::uint32_t day = 1;    // 1..31
  friend auto operator<=>(const Date&, const Date&) = default;
};

// A date and time of day without a zone (a device's local clock reading).
struct NaiveDateTime {
  Date date;
  std::uint32_t hour = 0, minute = 0, second = 0;  // second 60 only as a leap second
  std::uint32_t nanos = 0;
  friend auto operator<=>(const NaiveDateTime&, const NaiveDateTime&) = default;
};

bool is_valid(const Date& date);
// Days since 1970-01-01 (negative before it) and back.
std::int64_t days_from_civil(const Date& date);
Date civil_from_days(std::int64_t days);

// Local time = UTC + offset, so UTC = local - offset.
Instant from_naive(const NaiveDateTime& local, std::int32_t offset_seconds);
NaiveDateTime to_naive(const Instant& instant, std::int32_t offset_seconds);

// Milliseconds since 1970 (floored) and back.
std::int64_t to_millis(const Instant& instant);
Instant from_millis(std::int64_t millis);
// a - b in nanoseconds, exact (may exceed int64 for instants centuries apart).
__int128 diff_nanos(const Instant& a, const Instant& b);

// The system clock, now.
Instant now();

// RFC 3339 in UTC with Z; a fraction only when non-zero, with 3, 6 or 9 digits.
std::string to_rfc3339(const Instant& instant);
void append_rfc3339(std::string& out, const Instant& instant);
// Any RFC 3339 date-time with any offset ("Z", "z", "+03:00"); converted to UTC.
std::expected<Instant, std::string> parse_rfc3339(std::string_view text);
// RFC 3339 with a numeric zero offset ("+00:00") instead of Z.
std::string to_rfc3339_offset(const Instant& instant);

// YYYY-MM-DD.
std::string to_text(const Date& date);
std::expected<Date, std::string> parse_date(std::string_view text);

}  // namespace olvix::datetime
