/*
 * Checks plain_decimal(), the quick reader of simple decimals, against number(), the reader whose
 * results it must reproduce. A hand-written table fixes which texts it takes and the exact value
 * of each, and a generated run then compares the two over 400,000 texts. Both tests also hold
 * cell_number() to number()'s answer, whether or not the quick path took the text.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "devices/reader_support.hpp"
#include "olvix/core/devices/flight.hpp"

namespace olvix::devices::detail {
namespace {

// Compares representations, since == calls -0.0 and 0.0 equal and would let "-0" lose its sign.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Which texts the in-line path takes; whatever it declines still reads through number().
struct PlainCase {
  std::string_view text;
  bool taken;
  // Compared only when `taken` is true; the 0 in declined rows is filler.
  double value;
};

class PlainDecimal : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainDecimal, TakesOnlyPlainDecimals) {
  const PlainCase& c = GetParam();
  // No row expects 12345, so a true return that left v unwritten fails the comparison below.
  double v = 12345;
  ASSERT_EQ(plain_decimal(c.text, v), c.taken) << c.text;
  if (c.taken) {
    EXPECT_TRUE(same_bits(v, c.value)) << c.text << " read " << v;
  }
  EXPECT_EQ(cell_number(c.text).has_value(), number(c.text).has_value()) << c.text;
}

// The integer limit is 2^53: 9007199254740992 is taken, while 9007199254740993 has no double of
// its own and is declined. Length is limited separately, so twenty bytes are declined even when
// their value is just 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PlainDecimal,
    ::testing::Values(PlainCase{"55.1234567", true, 55.1234567}, PlainCase{"-37.5", true, -37.5},
                      PlainCase{"800", true, 800}, PlainCase{"0", true, 0.0}, PlainCase{"-0", true, -0.0},
                      PlainCase{"-0.000", true, -0.0}, PlainCase{"5.", true, 5}, PlainCase{".5", true, 0.5},
                      PlainCase{"-.5", true, -0.5}, PlainCase{"9007199254740992", true, 9007199254740992.0},
                      PlainCase{".000000000000000001", true, 1e-18},   // 19 bytes, 18 after the point
                      PlainCase{"9999999999999999999", false, 0},     // 19 digits, above 2^53
                      PlainCase{"9007199254740993", false, 0},        // 2^53 + 1
                      PlainCase{"00000000000000000001", false, 0},    // 20 bytes
                      PlainCase{"", false, 0}, PlainCase{"-", false, 0}, PlainCase{".", false, 0},
                      PlainCase{"-.", false, 0}, PlainCase{"+1", false, 0}, PlainCase{"1,5", false, 0},
                      PlainCase{"1e5", false, 0}, PlainCase{" 1", false, 0}, PlainCase{"1 ", false, 0},
                      PlainCase{"1..2", false, 0}, PlainCase{"1.2.3", false, 0}, PlainCase{"--1", false, 0},
                      PlainCase{"1-", false, 0}, PlainCase{"0x1", false, 0}, PlainCase{"inf", false, 0},
                      PlainCase{"\xD0\x9F", false, 0}));

// Differential: on many generated cells, plain and noisy, the in-line path must give
// number()'s result bit for bit whenever it takes a text, and cell_number() always must.
TEST(PlainDecimal, AgreesWithNumberOnManyCells) {
  std::uint64_t state = 4242;
  // The state wraps modulo 2^64, and the shift drops its low bits, which repeat with short periods
  // in such a generator. `bound` must not be zero. The fixed seed makes a failing text come back
  // on the next run.
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  constexpr std::string_view noise = "0123456789012345678901234567890123456789..-+,e \x80\xD0";
  std::uint64_t taken = 0;
  for (int k = 0; k < 400'000; ++k) {
    std::string text;
    if (next(3) != 0) {  // shaped like a log decimal
      if (next(4) == 0) text.push_back('-');
      // Up to 11 digits before the point and 13 after it, so texts run from empty or a lone "-" to
      // 26 bytes, beyond the length the quick path accepts.
      const auto int_digits = next(12);
      for (std::uint64_t d = 0; d < int_digits; ++d) text.push_back(static_cast<char>('0' + next(10)));
      if (next(3) != 0) {
        text.push_back('.');
        const auto frac_digits = next(14);
        for (std::uint64_t d = 0; d < frac_digits; ++d) text.push_back(static_cast<char>('0' + next(10)));
      }
    } else {
      const auto size = next(22);
      for (std::uint64_t b = 0; b < size; ++b) text.push_back(noise[next(noise.size())]);
    }
    const std::optional<double> want = number(text);
    double v = 0;
    if (plain_decimal(text, v)) {
      ++taken;
      ASSERT_TRUE(want.has_value()) << text;
      ASSERT_TRUE(same_bits(v, *want)) << text;
      double direct = 0;
      // A second reference: an error shared by plain_decimal() and number() would pass the
      // comparison above. The end pointer must be reached, as from_chars also succeeds on a mere
      // numeric prefix.
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), direct);
      ASSERT_TRUE(ec == std::errc{} && ptr == text.data() + text.size()) << text;
      ASSERT_TRUE(same_bits(v, direct)) << text;
    }
    const std::optional<double> got = cell_number(text);
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      ASSERT_TRUE(same_bits(*got, *want)) << text;
    }
  }
  EXPECT_GT(taken, 100'000u);  // the generator does reach the in-line path
}

}  // namespace
}  // namespace olvix::devices::detail
