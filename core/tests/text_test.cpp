#include "olvix/core/text.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace olvix::text
