#include "olvix/report/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/report/jpeg.hpp"

namespace olvix::report::build {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct NumCase {
  double value;
  std::size_t decimals;
  std::string_view want;
};

TEST(BuildNum, Table) {
  const NumCase cases[] = {
      {1234567.891, 0, "1\u00A0234\u00A0568"},
      {-1234.5, 1, "-1\u00A0234,5"},
      {5.0, 1, "5,0"},
      {0.04, 1, "0,0"},
      {12.345, 2, "12,35"},  // the float nearest 12.345 lies above the half
      {0.5, 0, "0"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-0.4, 0, "-0"},
      {-0.0, 0, "-0"},
      {999.5, 0, "1\u00A0000"},
      {999, 0, "999"},
      {1000, 0, "1\u00A0000"},
      {1e21, 0, "1\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000\u00A0000"},
      {nan, 0, "NaN"},
      {-nan, 2, "NaN"},
      {inf, 0, "inf"},
      {-inf, 1, "-inf"},
      {12345, 0, "12\u00A0345"},
  };
  for (const auto& c : cases) EXPECT_EQ(num(c.value, c.decimals), c.want) << c.value << " / " << c.decimals;
}

TEST(BuildNum, ManyDecimalsStopAtTheLastDigitADoubleHas) {
  const std::string text = num(5e-324, 1074);  // the smallest double: 1074 fraction digits
  ASSERT_EQ(text.size(), 2u + 1074u);
  EXPECT_EQ(text.substr(0, 2), "0,");
  EXPECT_EQ(text.substr(2 + 1074 - 8, 8), "47265625");  // the exact value's last digits
  // A larger count gives the same text at once: past 1074 there could only be zeros, and a
  // count of 2^64 - 1 or 10^10 must neither abort nor allocate its length.
  for (std::size_t decimals : {std::size_t{1075}, std::size_t{1100}, std::size_t{10'000'000'000},
                               std::numeric_limits<std::size_t>::max()}) {
    EXPECT_EQ(num(5e-324, decimals), text) << decimals;
    EXPECT_EQ(num(-1234.5, decimals).substr(0, 9), "-1\u00A0234,5") << decimals;
    EXPECT_EQ(num(-1234.5, decimals).size(), 1u + 1u + 2u + 3u + 1u + 1074u) << decimals;
    EXPECT_EQ(num(nan, decimals), "NaN");
    EXPECT_EQ(num(-inf, decimals), "-inf");
  }
  EXPECT_EQ(num(std::numeric_limits<double>::max(), std::numeric_limits<std::size_t>::max()).substr(0, 5),
            "179\u00A0");
}

TEST(BuildNum, LargestDoubleHasEveryDigit) {
  const std::string text = num(std::numeric_limits<double>::max(), 2);
  EXPECT_EQ(text.substr(0, 5), "179\u00A0");
  EXPECT_EQ(text.substr(text.size() - 3), ",00");
}

struct CriterionCase {
  double value;
  std::string_view want;
};

TEST(BuildCriterion, PrintsTheValueThatWasApplied) {
  const CriterionCase cases[] = {
      {3.0, "3"},      {2.5, "2,5"},   {99.5, "99,5"}, {0.25, "0,25"}, {1e-4, "0,000"},
      {nan, "NaN"},    {1500, "1\u00A0500"}, {0.125, "0,125"}, {-2.5, "-2,5"}, {inf, "inf"},
      {200.0, "200"},  {0.1, "0,1"},
  };
  for (const auto& c : cases) EXPECT_EQ(criterion(c.value), c.want) << c.value;
}

TEST(BuildCoordinate, SixDecimalsWithAPoint) {
  EXPECT_EQ(coordinate(55.7512444), "55.751244");
  EXPECT_EQ(coordinate(-37.1234567), "-37.123457");
  EXPECT_EQ(coordinate(1234.5), "1234.500000");
  EXPECT_EQ(coordinate(nan), "NaN");
}

struct OffsetCase {
  std::int32_t minutes;
  std::int32_t seconds;
  std::string_view label;
};

TEST(BuildOffset, SecondsAndLabel) {
  const OffsetCase cases[] = {
      {0, 0, "UTC+0"},
      {180, 10800, "МСК"},
      {181, 10860, "UTC+3.0166666666666666"},
      {240, 14400, "UTC+4"},
      {-90, -5400, "UTC-1.5"},
      {330, 19800, "UTC+5.5"},
      {20, 1200, "UTC+0.3333333333333333"},
      {1439, 86340, "UTC+23.983333333333334"},
      {-1439, -86340, "UTC-23.983333333333334"},
      // A whole day or more is not applied: times shift by 3 hours, and the label says so.
      {1440, 10800, "МСК"},
      {-1440, 10800, "МСК"},
      {std::numeric_limits<std::int32_t>::max(), 10800, "МСК"},
      {std::numeric_limits<std::int32_t>::min(), 10800, "МСК"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offset_seconds(c.minutes), c.seconds) << c.minutes;
    EXPECT_EQ(zone_label(c.minutes), c.label) << c.minutes;
  }
}

TEST(BuildDates, ShortDateAndClockTimeAtTheOffset) {
  // 2026-03-05T23:30:00.999Z
  const datetime::Instant late{.seconds = 1772753400, .nanos = 999'000'000};
  EXPECT_EQ(short_date(late, 0), "05.03.2026");
  EXPECT_EQ(clock_time(late, 0), "23:30:00");  // the fraction is dropped, not rounded
  EXPECT_EQ(short_date(late, 3600), "06.03.2026");
  EXPECT_EQ(clock_time(late, 3600), "00:30:00");
  EXPECT_EQ(clock_time(late, -5400), "22:00:00");
  EXPECT_EQ(short_date(datetime::Date{2026, 3, 5}), "05.03.2026");
  EXPECT_EQ(short_date(datetime::Date{987, 11, 9}), "09.11.0987");
}

TEST(BuildDates, LongDateNamesEveryMonthInTheGenitive) {
  const std::string_view months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                     "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  for (std::uint32_t month = 1; month <= 12; ++month)
    EXPECT_EQ(long_date(datetime::Date{2026, month, 5}), "«05» " + std::string(months[month - 1]) + " 2026 г.");
  EXPECT_EQ(long_date(datetime::Date{2026, 1, 1}), "«01» января 2026 г.");
  EXPECT_EQ(long_date(datetime::Date{2026, 12, 31}), "«31» декабря 2026 г.");
}

TEST(BuildTexts, TrimsUnicodeWhiteSpaceAndMarksEmptyTexts) {
  EXPECT_EQ(trimmed("\u00A0\u3000 Москва\t\n"), "Москва");
  EXPECT_EQ(or_missing(" \u2028 "), "—");
  EXPECT_EQ(or_missing(""), "—");
  EXPECT_EQ(or_missing(" a b "), "a b");
  EXPECT_EQ(trimmed("\xFF x "), "\uFFFD x");  // broken UTF-8 never reaches the act
}

TEST(BuildImage, SizesAJpegAndRefusesAnythingElse) {
  auto placeholder = std::make_shared<const std::vector<std::uint8_t>>(jpeg::map_placeholder.begin(),
                                                                      jpeg::map_placeholder.end());
  const auto map = image(placeholder, "map");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 16u);
  EXPECT_EQ(map->height, 9u);
  EXPECT_EQ(map->source, "map");
  EXPECT_EQ(map->bytes.get(), placeholder.get());  // shared, not copied
  EXPECT_FALSE(image(std::make_shared<const std::vector<std::uint8_t>>(), "map"));
  EXPECT_FALSE(image(nullptr, "map"));
  EXPECT_FALSE(image(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0, 0}),
                     "x.png"));
}

}  // namespace
}  // namespace olvix::report::build
