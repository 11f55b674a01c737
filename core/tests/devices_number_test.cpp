#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/devices/flight.hpp"

namespace olvix::devices {
namespace {

struct NumberCase {
  std::string_view text;
  std::optional<double> want;
};

class DevicesNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(DevicesNumber, MatchesTable) {
  const auto& [text, want] = GetParam();
  const std::optional<double> got = number(text);
  ASSERT_EQ(got.has_value(), want.has_value()) << "text «" << text << "»";
  if (want) {
    EXPECT_EQ(*got, *want) << "text «" << text << "»";
    EXPECT_EQ(std::signbit(*got), std::signbit(*want)) << "text «" << text << "»";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevicesNumber,
    testing::Values(NumberCase{"12.5", 12.5}, NumberCase{" 12,5 ", 12.5}, NumberCase{"\t55,75\r", 55.75},
                    NumberCase{"\xC2\xA0" "7\xE3\x80\x80", 7.0}, NumberCase{"7.", 7.0}, NumberCase{".5", 0.5},
                    NumberCase{"-12.5", -12.5}, NumberCase{"+3", 3.0}, NumberCase{"1e-3", 0.001},
                    NumberCase{"1E3", 1000.0}, NumberCase{"-0", -0.0}, NumberCase{"1e-400", 0.0},
                    NumberCase{"-1e-400", -0.0}, NumberCase{"0.000e999999999999", 0.0},
                    NumberCase{"4.9e-324", 4.9e-324},
                    // Not numbers.
                    NumberCase{"", std::nullopt}, NumberCase{"   ", std::nullopt}, NumberCase{"1,234.5", std::nullopt},
                    NumberCase{"1 000", std::nullopt}, NumberCase{"inf", std::nullopt},
                    NumberCase{"-Infinity", std::nullopt}, NumberCase{"NaN", std::nullopt},
                    NumberCase{"1e400", std::nullopt}, NumberCase{"-1e400", std::nullopt},
                    NumberCase{"1e99999999999999999999", std::nullopt}, NumberCase{"0x10", std::nullopt},
                    NumberCase{"+-1", std::nullopt}, NumberCase{"++1", std::nullopt}, NumberCase{"+", std::nullopt},
                    NumberCase{"-", std::nullopt}, NumberCase{"1e", std::nullopt}, NumberCase{".", std::nullopt},
                    NumberCase{"12,5,1", std::nullopt}, NumberCase{"5 м", std::nullopt},
                    NumberCase{"\xFF", std::nullopt}));

TEST(DevicesNumber, LongTextWithCommas) {
  std::string text = "1," + std::string(100, '0') + "1";
  EXPECT_EQ(number(text), 1.0);
}

// The short-decimal fast path must give exactly what from_chars gives, bit for bit.
TEST(DevicesNumber, AgreesWithFromCharsOnManyDecimals) {
  std::uint64_t state = 12345;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  for (int k = 0; k < 200'000; ++k) {
    std::string text;
    if (next() % 4 == 0) text.push_back('-');
    const auto int_digits = next() % 12;
    for (std::uint64_t d = 0; d < int_digits; ++d) text.push_back(static_cast<char>('0' + next() % 10));
    if (next() % 3 != 0) {
      text.push_back('.');
      const auto frac_digits = next() % 14;
      for (std::uint64_t d = 0; d < frac_digits; ++d) text.push_back(static_cast<char>('0' + next() % 10));
    }
    if (next() % 5 == 0) text += "e" + std::to_string(static_cast<int>(next() % 60) - 30);
    double want = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), want);
    const bool whole = ec == std::errc{} && ptr == text.data() + text.size();
    const std::optional<double> got = number(text);
    ASSERT_EQ(got.has_value(), whole) << text;
    if (whole) {
      ASSERT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << text;
    }
    // The same text with a decimal comma reads the same.
    std::string comma = text;
    std::replace(comma.begin(), comma.end(), '.', ',');
    ASSERT_EQ(number(comma), got) << comma;
  }
}

// Cells of any bytes near the digits (a stray letter, a second point, bytes of a Cyrillic
// letter) must read as the plain rule reads them: the text, or else the text with every comma
// as a point, as from_chars reads it whole (after one leading plus sign).
TEST(DevicesNumber, AgreesWithPlainRuleOnNoisyCells) {
  std::uint64_t state = 777;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  constexpr std::string_view alphabet = "0123456789012345678901234567890123456789..,,e-+x:\x80\xD0\xFF";
  const auto plain = [](std::string_view t) -> std::optional<std::optional<double>> {
    if (!t.empty() && t[0] == '+') {
      t.remove_prefix(1);
      if (!t.empty() && t[0] == '-') return std::optional<double>();
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc::result_out_of_range) return std::nullopt;  // the under/overflow rule: tested above
    if (ec != std::errc{} || ptr != t.data() + t.size() || t.empty()) return std::optional<double>();
    return std::optional<double>(v);
  };
  for (int k = 0; k < 300'000; ++k) {
    std::string text;
    const auto size = next(25);
    for (std::uint64_t b = 0; b < size; ++b) text.push_back(alphabet[next(alphabet.size())]);
    std::optional<std::optional<double>> want = plain(text);
    if (want && !*want && text.find(',') != std::string::npos) {
      std::string dotted = text;
      std::replace(dotted.begin(), dotted.end(), ',', '.');
      want = plain(dotted);
    }
    if (!want) continue;
    const std::optional<double> got = number(text);
    ASSERT_EQ(got.has_value(), want->has_value()) << text;
    if (got) {
      ASSERT_EQ(std::memcmp(&*got, &**want, sizeof(double)), 0) << text;
    }
  }
}

struct TallyCase {
  std::string_view name;
  std::uint64_t no_coords;
  std::vector<std::pair<std::uint64_t, std::string>> broken;
  std::vector<std::string> want;
};

TEST(Skipped, IntoWarnings) {
  const std::vector<TallyCase> cases = {
      {"nothing dropped", 0, {}, {}},
      {"no coordinates only", 3, {}, {"Пропущено строк без координат: 3 — прибор ещё не видел спутников."}},
      {"broken only", 0, {{7, "время «x» не разобрать"}}, {"Не удалось прочитать строк: 1 (первая — строка 7: время «x» не разобрать)."}},
      {"both, coordinates first",
       2,
       {{4, "координаты не разобрать"}, {9, "другое"}, {12, "третье"}},
       {"Пропущено строк без координат: 2 — прибор ещё не видел спутников.",
        "Не удалось прочитать строк: 3 (первая — строка 4: координаты не разобрать)."}},
  };
  for (const TallyCase& c : cases) {
    Skipped tally;
    tally.no_coords = c.no_coords;
    for (const auto& [row, reason] : c.broken) tally.broken(row, reason);
    EXPECT_EQ(tally.first.has_value(), tally.broken_rows > 0) << c.name;
    EXPECT_EQ(Skipped::into_warnings(tally), c.want) << c.name;
  }
}

TEST(Skipped, LazyReasonIsBuiltOnlyForTheFirstRow) {
  Skipped tally;
  int built = 0;
  for (std::uint64_t row = 1; row <= 3; ++row)
    tally.broken_with(row, [&] {
      ++built;
      return std::string("причина ") + std::to_string(row);
    });
  EXPECT_EQ(built, 1);
  EXPECT_EQ(tally.broken_rows, 3u);
  EXPECT_EQ(tally.first, "строка 1: причина 1");
}

TEST(ParseError, DisplayTexts) {
  EXPECT_EQ(ParseError::io("No such file or directory").text, "Не удалось прочитать файл: No such file or directory");
  EXPECT_EQ(ParseError::io("x").kind, ParseError::Kind::io);
  EXPECT_EQ(ParseError::empty().text, "Файл пуст.");
  EXPECT_EQ(ParseError::empty().kind, ParseError::Kind::empty);
  EXPECT_EQ(ParseError::message("Готовый текст.").text, "Готовый текст.");
  EXPECT_EQ(ParseError::message("x").kind, ParseError::Kind::message);
}

TEST(Flight, StartedAndEnded) {
  Flight flight;
  EXPECT_EQ(flight.started(), std::nullopt);
  EXPECT_EQ(flight.ended(), std::nullopt);
  const auto reading = [](datetime::Instant time) {
    measurement::Measurement m;
    m.time = time;
    return m;
  };
  flight.measurements.push_back(reading({100, 5}));
  EXPECT_EQ(flight.started(), (datetime::Instant{100, 5}));
  EXPECT_EQ(flight.ended(), (datetime::Instant{100, 5}));
  flight.measurements.push_back(reading({100, 4}));
  flight.measurements.push_back(reading({101, 0}));
  flight.measurements.push_back(reading({99, 999'999'999}));
  EXPECT_EQ(flight.started(), (datetime::Instant{99, 999'999'999}));
  EXPECT_EQ(flight.ended(), (datetime::Instant{101, 0}));
}

}  // namespace
}  // namespace olvix::devices
