#include "olvix/core/datetime.hpp"

#include <gtest/gtest.h>

namespace olvix::datetime {
namespace {

Instant at(Date d, std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t nanos = 0) {
  return from_naive(NaiveDateTime{d, h, m, s, nanos}, 0);
}

TEST(Rfc3339, WritesTheFewestFractionDigitsThatHoldTheValue) {
  const Date day{2024, 5, 17};
  const std::pair<Instant, std::string_view> cases[] = {
      {at(day, 8, 30, 0), "2024-05-17T08:30:00Z"},
      {at(day, 8, 30, 0, 250'000'000), "2024-05-17T08:30:00.250Z"},
      {at(day, 8, 30, 0, 120'000'000), "2024-05-17T08:30:00.120Z"},
      {at(day, 8, 30, 0, 1'000), "2024-05-17T08:30:00.000001Z"},
      {at(day, 8, 30, 0, 1), "2024-05-17T08:30:00.000000001Z"},
      {at(day, 8, 30, 0, 123'456'000), "2024-05-17T08:30:00.123456Z"},
      {at(Date{1969, 12, 31}, 23, 59, 59), "1969-12-31T23:59:59Z"},
      {at(Date{2016, 12, 31}, 23, 59, 60), "2016-12-31T23:59:60Z"},
  };
  for (const auto& [instant, text] : cases) {
    EXPECT_EQ(to_rfc3339(instant), text);
    auto back = parse_rfc3339(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, instant) << text;
  }
}

TEST(Rfc3339, ReadsAnyOffsetAndWritesUtc) {
  auto t = parse_rfc3339("2024-05-17T11:30:00+03:00");
  ASSERT_TRUE(t);
  EXPECT_EQ(to_rfc3339(*t), "2024-05-17T08:30:00Z");
  t = parse_rfc3339("2024-05-17T01:00:00.5-02:30");
  ASSERT_TRUE(t);
  EXPECT_EQ(to_rfc3339(*t), "2024-05-17T03:30:00.500Z");
  EXPECT_EQ(to_rfc3339_offset(*t), "2024-05-17T03:30:00.500+00:00");
}

TEST(Rfc3339, RefusesMalformedText) {
  for (std::string_view text : {"", "2024-05-17", "2024-05-17T08:30:00", "2024-02-30T00:00:00Z",
                                "2024-05-17T24:00:00Z", "2024-05-17T08:30:00Zx", "2024-5-17T08:30:00Z",
                                "2024-05-17T08:30:00.Z", "2024-05-17T08:30:00+3:00",
                                "0000-01-01T00:30:00+01:00", "9999-12-31T23:30:00-01:00"})
    EXPECT_FALSE(parse_rfc3339(text)) << text;
}

TEST(Dates, RealCalendarCheck) {
  EXPECT_TRUE(parse_date("2024-02-29"));
  EXPECT_FALSE(parse_date("2023-02-29"));
  EXPECT_FALSE(parse_date("2024-13-01"));
  EXPECT_FALSE(parse_date("2024-05-17 "));
  EXPECT_FALSE(parse_date("24-05-17"));
  auto d = parse_date("2024-05-17");
  ASSERT_TRUE(d);
  EXPECT_EQ(to_text(*d), "2024-05-17");
}

TEST(Instants, CivilDaysRoundTrip) {
  for (std::int64_t days = -800000; days <= 800000; days += 97) {
    const Date d = civil_from_days(days);
    ASSERT_TRUE(is_valid(d));
    ASSERT_EQ(days_from_civil(d), days);
  }
}

TEST(Instants, MillisFloorBeforeTheEpoch) {
  EXPECT_EQ(to_millis(Instant{-1, 999'000'000}), -1);
  EXPECT_EQ(from_millis(-1), (Instant{-1, 999'000'000}));
  EXPECT_EQ(to_millis(from_millis(1716000000123)), 1716000000123);
}

TEST(Instants, LocalTimeMinusOffsetIsUtc) {
  const NaiveDateTime local{{2024, 5, 1}, 12, 0, 0, 0};
  EXPECT_EQ(to_rfc3339(from_naive(local, 480 * 60)), "2024-05-01T04:00:00Z");
  EXPECT_EQ(to_naive(from_naive(local, 480 * 60), 480 * 60), local);
}

TEST(Instants, DifferenceIsExactFarApart) {
  const Instant a{std::numeric_limits<std::int64_t>::max() / 2, 5};
  const Instant b{-(std::numeric_limits<std::int64_t>::max() / 2), 7};
  const __int128 d = diff_nanos(a, b);
  EXPECT_EQ(d, static_cast<__int128>(std::numeric_limits<std::int64_t>::max() / 2) * 2 * 1'000'000'000 - 2);
}

}  // namespace
}  // namespace olvix::datetime
