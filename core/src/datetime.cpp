/*
 * Converts between calendar times and instants, which count seconds from 1970-01-01 UTC plus
 * nanoseconds, and reads and writes both as text. Parsing collects digit fields, checks the date,
 * then goes through from_naive; writing goes through to_naive and the append helpers. Both
 * directions meet in a day count, split with floor_div so that times before 1970 still get a
 * non-negative time of day. A leap second is kept as second 59 with nanos of 1,000,000,000 or
 * more, so code that reads nanos must allow for that range.
 */
#include "olvix/core/datetime.hpp"

#include <charconv>
#include <chrono>

namespace olvix::datetime {

namespace {

constexpr std::int64_t seconds_per_day = 86'400;

// Rounds toward minus infinity, where plain division rounds toward zero. Second -1 gives day -1
// with 86399 left over, which is 23:59:59 on 1969-12-31; b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The width is a minimum: longer values are written whole, and the minus sign is not counted, so
// -5 at width 4 becomes "-0005".
void append_digits(std::string& out, std::int64_t value, int width) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value);
  (void)ec;
  if (value < 0) out += '-';
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) out += '0';
  out.append(buf, end);
}

// Reads exactly `count` ASCII digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t count, std::uint32_t& out) {
  // On failure neither pos nor out changes, since both are written only after every digit has
  // passed.
  if (pos + count > s.size()) return false;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  pos += count;
  out = v;
  return true;
}

}  // namespace

bool is_valid(const Date& date) {
  const std::chrono::year_month_day ymd{std::chrono::year{date.year}, std::chrono::month{date.month},
                                        std::chrono::day{date.day}};
  // chrono::year holds only -32767 to 32767, so the range test on the original number keeps a year
  // that changed in the conversion from passing ok().
  return date.year >= -32767 && date.year <= 32767 && ymd.ok();
}

// Years are counted from March, which puts the leap day last. 1970-01-01 becomes y 1969, era 4,
// yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0. The date is not checked
// here: 30 February 2023 would count as 2 March.
std::int64_t days_from_civil(const Date& date) {
  // Howard Hinnant's days_from_civil, in 64-bit so that no year overflows.
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = date.month;
  // Five months from March on span 153 days, and the formula spreads them as 31, 30, 31, 30, 31; 1
  // April gives (153 + 2) / 5 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on the final day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Date{static_cast<std::int32_t>(y + (m <= 2 ? 1 : 0)), static_cast<std::uint32_t>(m),
              static_cast<std::uint32_t>(d)};
}

Instant from_naive(const NaiveDateTime& local, std::int32_t offset_seconds) {
  std::uint32_t second = local.second;
  std::uint32_t nanos = local.nanos;
  if (second == 60) {  // a leap second rides on second 59
    second = 59;
    // The sum stays below 2,000,000,000 for a normal fraction and so fits 32 bits.
    nanos += static_cast<std::uint32_t>(nanos_per_second);
  }
  // The offset is what local time is ahead of UTC, hence subtracted: 12:00 at +02:00 is 10:00 UTC.
  const std::int64_t s = days_from_civil(local.date) * seconds_per_day + local.hour * 3600LL + local.minute * 60LL +
                         second - offset_seconds;
  return Instant{s, nanos};
}

NaiveDateTime to_naive(const Instant& instant, std::int32_t offset_seconds) {
  const std::int64_t s = instant.seconds + offset_seconds;
  const std::int64_t days = floor_div(s, seconds_per_day);
  const std::int64_t rest = s - days * seconds_per_day;
  NaiveDateTime out;
  out.date = civil_from_days(days);
  out.hour = static_cast<std::uint32_t>(rest / 3600);
  out.minute = static_cast<std::uint32_t>(rest % 3600 / 60);
  out.second = static_cast<std::uint32_t>(rest % 60);
  out.nanos = instant.nanos;
  // Undoes the folding in from_naive: second 59 with 1,500,000,000 nanos becomes second 60 with
  // 500,000,000.
  if (out.nanos >= nanos_per_second) {
    out.nanos -= static_cast<std::uint32_t>(nanos_per_second);
    out.second += 1;
  }
  return out;
}

// Drops the part below a millisecond. A leap second adds 1000 or more, so it shares its values
// with the second that follows.
std::int64_t to_millis(const Instant& instant) {
  return instant.seconds * 1000 + static_cast<std::int64_t>(instant.nanos / 1'000'000);
}

Instant from_millis(std::int64_t millis) {
  // Flooring keeps nanos non-negative: -1 ms becomes second -1 with 999,000,000 nanos.
  const std::int64_t s = floor_div(millis, 1000);
  return Instant{s, static_cast<std::uint32_t>((millis - s * 1000) * 1'000'000)};
}

__int128 diff_nanos(const Instant& a, const Instant& b) {
  // 64-bit nanoseconds would overflow after about 292 years. The nanos are widened before
  // subtracting because the unsigned difference would wrap when b has the larger part.
  return (static_cast<__int128>(a.seconds) - b.seconds) * nanos_per_second +
         (static_cast<__int128>(a.nanos) - static_cast<__int128>(b.nanos));
}

Instant now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const std::int64_t s = floor_div(ns, nanos_per_second);
  return Instant{s, static_cast<std::uint32_t>(ns - s * nanos_per_second)};
}

namespace {

void append_date(std::string& out, const Date& d) {
  append_digits(out, d.year, 4);
  out += '-';
  append_digits(out, d.month, 2);
  out += '-';
  append_digits(out, d.day, 2);
}

void append_time_of_day(std::string& out, const NaiveDateTime& t) {
  append_digits(out, t.hour, 2);
  out += ':';
  append_digits(out, t.minute, 2);
  out += ':';
  append_digits(out, t.second, 2);
  if (t.nanos == 0) return;
  out += '.';
  // Picks the shortest of 3, 6 or 9 digits that loses nothing: 500,000,000 gives ".500" and
  // 120,000 gives ".000120".
  if (t.nanos % 1'000'000 == 0) {
    append_digits(out, t.nanos / 1'000'000, 3);
  } else if (t.nanos % 1'000 == 0) {
    append_digits(out, t.nanos / 1'000, 6);
  } else {
    append_digits(out, t.nanos, 9);
  }
}

}  // namespace

void append_rfc3339(std::string& out, const Instant& instant) {
  const NaiveDateTime t = to_naive(instant, 0);
  append_date(out, t.date);
  out += 'T';
  append_time_of_day(out, t);
  out += 'Z';
}

std::string to_rfc3339(const Instant& instant) {
  std::string out;
  append_rfc3339(out, instant);
  return out;
}

// The time is always UTC; just the ending differs from to_rfc3339.
std::string to_rfc3339_offset(const Instant& instant) {
  const NaiveDateTime t = to_naive(instant, 0);
  std::string out;
  append_date(out, t.date);
  out += 'T';
  append_time_of_day(out, t);
  out += "+00:00";
  return out;
}

std::expected<Instant, std::string> parse_rfc3339(std::string_view s) {
  const auto fail = [&] { return std::unexpected("invalid date-time: \"" + std::string(s) + "\""); };
  std::size_t pos = 0;
  std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Each bounds test must stand before its s[pos++], as the chain relies on short-circuiting to
  // avoid reading past the end.
  if (!digits(s, pos, 4, year) || pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, month) ||
      pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, day))
    return fail();
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return fail();
  ++pos;
  if (!digits(s, pos, 2, hour) || pos >= s.size() || s[pos++] != ':' || !digits(s, pos, 2, minute) ||
      pos >= s.size() || s[pos++] != ':' || !digits(s, pos, 2, second))
    return fail();
  std::uint32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t count = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the ninth are read but dropped, which truncates the fraction and keeps nanos
      // below one second.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return fail();
    // Scales a short fraction up to nanoseconds: ".5" is read as 5 and multiplied by ten eight
    // times.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }
  // A time without "Z" or a numeric offset is refused rather than taken as UTC.
  if (pos >= s.size()) return fail();
  std::int32_t offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const bool negative = s[pos] == '-';
    ++pos;
    std::uint32_t oh = 0, om = 0;
    if (!digits(s, pos, 2, oh) || pos >= s.size() || s[pos++] != ':' || !digits(s, pos, 2, om) || oh > 23 ||
        om > 59)
      return fail();
    // The cast to signed comes before the sign is applied; -05:30 gives -19800.
    offset = static_cast<std::int32_t>(oh * 3600 + om * 60) * (negative ? -1 : 1);
  } else {
    return fail();
  }
  if (pos != s.size()) return fail();
  const Date date{static_cast<std::int32_t>(year), month, day};
  // Must run before from_naive, which does no checking of its own.
  if (!is_valid(date) || hour > 23 || minute > 59 || second > 60) return fail();
  if (second == 60 && minute != 59) return fail();
  const Instant instant = from_naive(NaiveDateTime{date, hour, minute, second, nanos}, offset);
  // An offset can move 0000-01-01 or 9999-12-31 out of the four-digit years, which could then
  // not be written back in the same form.
  const std::int32_t utc_year = to_naive(instant, 0).date.year;
  // For example, 9999-12-31T23:30:00-01:00 falls in year 10000 in UTC and is refused.
  if (utc_year < 0 || utc_year > 9999) return fail();
  return instant;
}

std::string to_text(const Date& date) {
  std::string out;
  append_date(out, date);
  return out;
}

// Field widths are exact and nothing may follow the day, so "2024-2-5" and a date with a time
// attached both fail.
std::expected<Date, std::string> parse_date(std::string_view s) {
  std::size_t pos = 0;
  std::uint32_t year = 0, month = 0, day = 0;
  if (!digits(s, pos, 4, year) || pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, month) ||
      pos >= s.size() || s[pos++] != '-' || !digits(s, pos, 2, day) || pos != s.size())
    return std::unexpected("invalid date: \"" + std::string(s) + "\"");
  const Date date{static_cast<std::int32_t>(year), month, day};
  if (!is_valid(date)) return std::unexpected("invalid date: \"" + std::string(s) + "\"");
  return date;
}

}  // namespace olvix::datetime
