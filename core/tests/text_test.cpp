#include "olvix/core/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace olvix::text {
namespace {

TEST(LossyUtf8, OneReplacementPerMaximalInvalidSubpart) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"abc", "abc"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                     // truncated three-byte sequence: one
      {"\xE2\x82" "A", "\xEF\xBF\xBD" "A"},
      {"\xF0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong lead: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"Привет", "Привет"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(lossy_utf8(in), want);
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(in)));
  }
  EXPECT_FALSE(is_valid_utf8("\xFF"));
  EXPECT_TRUE(is_valid_utf8("\xF4\x8F\xBF\xBF"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
}

TEST(Trim, UnicodeWhiteSpaceNotJustAscii) {
  EXPECT_EQ(trim("  x  "), "x");
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(trim("\t\n x\r"), "x");
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white space
  EXPECT_EQ(trim("   "), "");
  EXPECT_TRUE(is_blank(" \xE2\x80\x83 "));
  EXPECT_FALSE(is_blank(" a "));
}

TEST(Lower, FullUnicodeIndependentOfLocale) {
  EXPECT_EQ(to_lower("ЁЛКА Abc"), "ёлка abc");
  EXPECT_EQ(to_lower("İ"), "i\xCC\x87");  // root locale, not Turkish
  EXPECT_EQ(to_lower(""), "");
}

TEST(Paths, FileNameTextReplacesBadBytes) {
  EXPECT_EQ(file_name_text("/a/b/log\xFF.csv"), "log\xEF\xBF\xBD.csv");
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/", ""}, {"", ""}, {".", ""}, {"/data/..", ""}, {"..", ""}, {"foo/.", "foo"},
      {"a/b/", "b"}, {"log.csv", "log.csv"}, {"/x/./log.csv", "log.csv"}, {"./a", "a"},
      {"/data/logs/.", "logs"}, {"/data/bad\xFFname.csv", "bad\xEF\xBF\xBDname.csv"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(file_name_text(path), want) << path;
}

// Valid exactly when decoding and encoding again gives the same bytes (a broken sequence
// becomes U+FFFD, whose bytes differ from it).
bool reencodes_unchanged(std::string_view s) {
  std::string again;
  for (std::size_t pos = 0; pos < s.size();) append_utf8(again, next_code_point(s, pos));
  return again == s;
}

// The check skips ASCII eight bytes at a time; it must agree with decoding step by step on
// long ASCII stretches around broken, cut and valid sequences, at every distance from a word edge.
TEST(ValidUtf8, WordWiseAsciiSkipAgreesWithStepwiseDecoding) {
  std::uint64_t state = 4242;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  const std::vector<std::string_view> pieces = {"a", "01234567", "\n", "\xD0\x92", "\xE2\x80\xAF", "\xF0\x9F\x98\x80",
                                                "\xD0", "\xE2\x80", "\x80", "\xBF", "\xC0\xAF", "\xED\xA0\x80",
                                                "\xF4\x90\x80\x80", "\xFF", std::string_view("\0", 1)};
  for (int round = 0; round < 100'000; ++round) {
    std::string text;
    const auto count = next(12);
    for (std::uint64_t k = 0; k < count; ++k) {
      // Mostly valid pieces, so that a good share of the texts is valid.
      const std::size_t piece = next(3) == 0 ? next(pieces.size()) : next(6);
      text.append(pieces[piece]);
    }
    ASSERT_EQ(is_valid_utf8(text), reencodes_unchanged(text)) << round;
  }
}

}  // namespace
}  // namespace olvix::text
