#include "olvix/core/time_pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace olvix::datetime {
namespace {

NaiveDateTime at(std::int32_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h = 0, std::uint32_t mi = 0,
                 std::uint32_t s = 0, std::uint32_t nanos = 0) {
  return NaiveDateTime{Date{y, mo, d}, h, mi, s, nanos};
}

std::string show(const std::optional<NaiveDateTime>& v) {
  if (!v) return "none";
  return Pattern("%Y-%m-%d %H:%M:%S.%9f").format(*v);
}

struct ParseCase {
  std::string_view pattern;
  std::string_view text;
  std::optional<NaiveDateTime> want;
};

class PatternParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PatternParse, MatchesTable) {
  const auto& [pattern, text, want] = GetParam();
  const std::optional<NaiveDateTime> got = Pattern(pattern).parse(text);
  EXPECT_EQ(show(got), show(want)) << "pattern «" << pattern << "» text «" << text << "»";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternParse,
    testing::Values(
        // The patterns the mapping dialog offers.
        ParseCase{"%d.%m.%Y %H:%M:%S", "01.05.2024 10:00:00", at(2024, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 10:20:30", at(2024, 5, 1, 10, 20, 30)},
        ParseCase{"%Y-%m-%dT%H:%M:%S", "2024-05-01T23:59:59", at(2024, 5, 1, 23, 59, 59)},
        ParseCase{"%d/%m/%Y %H:%M:%S", "31/12/1999 00:00:00", at(1999, 12, 31)},
        ParseCase{"%m/%d/%Y %H:%M:%S", "12/31/1999 00:00:00", at(1999, 12, 31)},
        // Two-digit years pivot between 69 and 70.
        ParseCase{"%y-%m-%d %H:%M:%S", "24-05-01 10:00:00", at(2024, 5, 1, 10)},
        ParseCase{"%y-%m-%d %H:%M:%S", "00-01-01 00:00:00", at(2000, 1, 1)},
        ParseCase{"%y-%m-%d %H:%M:%S", "69-12-31 23:59:59", at(2069, 12, 31, 23, 59, 59)},
        ParseCase{"%y-%m-%d %H:%M:%S", "70-01-01 00:00:00", at(1970, 1, 1)},
        ParseCase{"%y-%m-%d %H:%M:%S", "99-05-01 10:00:00", at(1999, 5, 1, 10)},
        ParseCase{"%y-%m-%d %H:%M:%S", "2024-05-01 10:00:00", std::nullopt},
        // %Y takes 1 to 4 digits, or a sign and more.
        ParseCase{"%Y-%m-%d %H:%M:%S", "99-05-01 10:00:00", at(99, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "7-05-01 10:00:00", at(7, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "20245-05-01 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "+20245-05-01 10:00:00", at(20245, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "-0044-03-15 12:00:00", at(-44, 3, 15, 12)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "+999999-01-01 00:00:00", std::nullopt},
        ParseCase{"%Y%m%d%H%M%S", "20240501102030", at(2024, 5, 1, 10, 20, 30)},
        // One-digit fields are fine; three digits are not.
        ParseCase{"%d.%m.%Y %H:%M:%S", "1.5.2024 9:5:7", at(2024, 5, 1, 9, 5, 7)},
        ParseCase{"%d.%m.%Y %H:%M:%S", "001.05.2024 10:00:00", std::nullopt},
        // The whole text must match.
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 10:00:00.5", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 10:00:00Z", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", " 2024-05-01 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 10:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "", std::nullopt},
        ParseCase{"%Y-%m-%dT%H:%M:%S", "2024-05-01t10:00:00", std::nullopt},
        // White space in the pattern takes any run of it.
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01  \t10:00:00", at(2024, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01\xC2\xA0" "10:00:00", at(2024, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-0110:00:00", std::nullopt},
        // Impossible dates and times.
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-02-30 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2023-02-29 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-02-29 10:00:00", at(2024, 2, 29, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "1900-02-29 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2000-02-29 10:00:00", at(2000, 2, 29, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-04-31 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-13-01 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-00-01 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-00 10:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 24:00:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 10:60:00", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 10:00:61", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2016-12-31 23:59:60", at(2016, 12, 31, 23, 59, 60)},
        ParseCase{"%Y-%m-%d %H:%M:%S", "2024-05-01 -1:00:00", std::nullopt},
        // Fractions.
        ParseCase{"%Y-%m-%d %H:%M:%S.%f", "2024-05-01 10:00:00.5", at(2024, 5, 1, 10, 0, 0, 500'000'000)},
        ParseCase{"%Y-%m-%d %H:%M:%S.%f", "2024-05-01 10:00:00.123456789", at(2024, 5, 1, 10, 0, 0, 123'456'789)},
        ParseCase{"%Y-%m-%d %H:%M:%S.%f", "2024-05-01 10:00:00.1234567891", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S.%f", "2024-05-01 10:00:00.", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S%.f", "2024-05-01 10:00:00", at(2024, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S%.f", "2024-05-01 10:00:00.25", at(2024, 5, 1, 10, 0, 0, 250'000'000)},
        ParseCase{"%Y-%m-%d %H:%M:%S%.3f", "2024-05-01 10:00:00.025", at(2024, 5, 1, 10, 0, 0, 25'000'000)},
        ParseCase{"%Y-%m-%d %H:%M:%S%.3f", "2024-05-01 10:00:00.25", std::nullopt},
        ParseCase{"%Y%m%d%H%M%S%3f", "20240501102030250", at(2024, 5, 1, 10, 20, 30, 250'000'000)},
        // Shorthands, names, the 12-hour clock and a literal percent sign.
        ParseCase{"%F %T", "2024-05-01 10:20:30", at(2024, 5, 1, 10, 20, 30)},
        ParseCase{"%D %R", "05/01/24 10:20", at(2024, 5, 1, 10, 20)},
        ParseCase{"%d %b %Y %H:%M", "01 MAY 2024 10:20", at(2024, 5, 1, 10, 20)},
        ParseCase{"%d %B %Y %H:%M", "01 september 2024 10:20", at(2024, 9, 1, 10, 20)},
        ParseCase{"%d %b %Y %H:%M", "01 Sep 2024 10:20", at(2024, 9, 1, 10, 20)},
        ParseCase{"%d %b %Y %H:%M", "01 Sepx 2024 10:20", std::nullopt},
        ParseCase{"%e.%m.%Y %H:%M", " 1.05.2024 10:20", at(2024, 5, 1, 10, 20)},
        ParseCase{"%Y-%m-%d %I:%M:%S %p", "2024-05-01 12:00:00 AM", at(2024, 5, 1, 0)},
        ParseCase{"%Y-%m-%d %I:%M:%S %p", "2024-05-01 12:30:00 pm", at(2024, 5, 1, 12, 30)},
        ParseCase{"%Y-%m-%d %I:%M:%S %p", "2024-05-01 01:30:00 PM", at(2024, 5, 1, 13, 30)},
        ParseCase{"%Y-%m-%d %I:%M:%S %p", "2024-05-01 13:30:00 PM", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S %%", "2024-05-01 10:00:00 %", at(2024, 5, 1, 10)},
        // A field given twice must agree.
        ParseCase{"%Y-%m-%d %H:%M:%S (%Y)", "2024-05-01 10:00:00 (2024)", at(2024, 5, 1, 10)},
        ParseCase{"%Y-%m-%d %H:%M:%S (%Y)", "2024-05-01 10:00:00 (2025)", std::nullopt},
        // Seconds may be left out; a missing minute, day or year makes the pattern useless.
        ParseCase{"%d.%m.%Y %H:%M", "01.05.2024 10:20", at(2024, 5, 1, 10, 20)},
        ParseCase{"%d.%m.%Y %H", "01.05.2024 10", std::nullopt},
        ParseCase{"%m.%Y %H:%M", "05.2024 10:20", std::nullopt},
        ParseCase{"%Y-%m-%d", "2024-05-01", std::nullopt},
        // Unknown or broken conversions match nothing.
        ParseCase{"%Y-%m-%d %H:%M:%S%z", "2024-05-01 10:00:00+0300", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S%", "2024-05-01 10:00:00%", std::nullopt},
        ParseCase{"%Y-%m-%d %H:%M:%S%.4f", "2024-05-01 10:00:00.1234", std::nullopt},
        ParseCase{"", "", std::nullopt}));

TEST(Pattern, ValidityOfPatterns) {
  EXPECT_TRUE(Pattern("%d.%m.%Y %H:%M:%S").valid());
  EXPECT_TRUE(Pattern("%y-%m-%d %H:%M").valid());
  EXPECT_FALSE(Pattern("%Y-%m-%d %I:%M").valid());  // 12-hour clock without AM/PM
  EXPECT_FALSE(Pattern("%Q").valid());
  EXPECT_FALSE(Pattern("").valid());
}

struct FormatCase {
  std::string_view pattern;
  NaiveDateTime value;
  std::string_view want;
};

class PatternFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(PatternFormat, MatchesTable) {
  const auto& [pattern, value, want] = GetParam();
  EXPECT_EQ(Pattern(pattern).format(value), want) << pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternFormat,
    testing::Values(FormatCase{"%Y%m%d%H%M%S%3f", at(2024, 5, 1, 9, 8, 7, 250'999'999), "20240501090807250"},
                    FormatCase{"%Y-%m-%d %H:%M:%S", at(99, 5, 1, 10), "0099-05-01 10:00:00"},
                    FormatCase{"%Y", at(-44, 3, 15), "-0044"},
                    FormatCase{"%Y", at(20245, 3, 15), "20245"},
                    FormatCase{"%y", at(1999, 3, 15), "99"},
                    FormatCase{"%d.%m.%Y %H:%M:%S%.6f", at(2024, 5, 1, 10, 0, 0, 1000), "01.05.2024 10:00:00.000001"},
                    FormatCase{"%H:%M:%S", at(2016, 12, 31, 23, 59, 59, 1'000'000'000), "23:59:60"},
                    FormatCase{"%e %b %Y %I %p", at(2024, 9, 3, 0), " 3 Sep 2024 12 AM"},
                    FormatCase{"%%%B", at(2024, 9, 3), "%September"}));

TEST(Pattern, FormatThenParseRoundTrips) {
  const Pattern pattern("%Y-%m-%dT%H:%M:%S%.9f");
  for (const NaiveDateTime& v : {at(1970, 1, 1), at(2069, 12, 31, 23, 59, 59, 999'999'999), at(1, 1, 1, 0, 0, 0, 1),
                                 at(2024, 2, 29, 12, 30, 45, 123'456'789)}) {
    EXPECT_EQ(show(pattern.parse(pattern.format(v))), show(v));
  }
}

// parse() reads a text of the pattern's fixed-width shape on its own path; it must give what
// the step-by-step matcher gives for every text, of that shape or nearly so.
TEST(Pattern, FixedWidthPathAgreesWithStepwise) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  constexpr std::string_view noise = "0123456789 \t.:-/+%TaZ\xC2\xA0";
  for (const std::string_view text_of :
       {"%d.%m.%Y %H:%M:%S", "%y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S", "%Y%m%d%H%M%S", "%F %T", "%D %R",
        "%d/%m/%Y  %H:%M", "%Y-%m-%dT%H:%M:%SZ", "%H:%M:%S %d.%m.%Y", "%Y-%m-%d %H:%M:%S (%Y)"}) {
    const Pattern pattern(text_of);
    ASSERT_TRUE(pattern.valid()) << text_of;
    for (int round = 0; round < 40'000; ++round) {
      // Values around and beyond every limit, written at full width, then now and then bent:
      // a number one digit short, a byte changed, inserted or dropped, a blank doubled.
      NaiveDateTime v{Date{static_cast<std::int32_t>(next(3) == 0 ? next(10'000) : 1960 + next(120)),
                           static_cast<std::uint32_t>(next(14)), static_cast<std::uint32_t>(next(33))},
                      static_cast<std::uint32_t>(next(26)), static_cast<std::uint32_t>(next(62)),
                      static_cast<std::uint32_t>(next(63)), 0};
      std::string text = pattern.format(v);
      switch (next(6)) {
        case 0: text[next(text.size())] = noise[next(noise.size())]; break;
        case 1: text.insert(next(text.size() + 1), 1, noise[next(noise.size())]); break;
        case 2: text.erase(next(text.size()), 1); break;
        case 3: {
          const std::size_t at = text.find(' ');
          if (at != std::string::npos) text.insert(at, next(2) == 0 ? " " : "\t");
          break;
        }
        default: break;
      }
      ASSERT_EQ(show(pattern.parse(text)), show(pattern.parse_stepwise(text)))
          << "pattern «" << text_of << "» text «" << text << "»";
    }
  }
}

}  // namespace
}  // namespace olvix::datetime
