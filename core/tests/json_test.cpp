#include "olvix/core/json.hpp"

#include "olvix/core/text.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace olvix::json {
namespace {

struct NumberCase {
  double value;
  std::string_view text;
};

TEST(JsonNumber, ShortestTextInTheRightNotation) {
  const NumberCase cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {200.0, "200.0"},
      {-3.5, "-3.5"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e-5, "0.00001"},
      {9.9e-6, "9.9e-6"},
      {1.5e-7, "1.5e-7"},
      {0.1 + 0.2, "0.30000000000000004"},
      {55.751244, "55.751244"},
      {5e-324, "5e-324"},
      {DBL_MAX, "1.7976931348623157e308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;
}

TEST(JsonNumber, RoundTripsThroughTheReader) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    double v;
    static_assert(sizeof v == sizeof state);
    std::memcpy(&v, &state, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = number_text(v);
    auto parsed = parse(text);
    ASSERT_TRUE(parsed) << text;
    double back = 0;
    ASSERT_TRUE(read(*parsed, back));
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
}

TEST(JsonString, EscapesOnlyQuoteBackslashAndControls) {
  std::string out;
  append_string(out, "a\"b\\c\n\t\r\b\f\x01\x1f\x7f/ Привет");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\t\\r\\b\\f\\u0001\\u001f\x7f/ Привет\"");
  out.clear();
  append_string(out, std::string_view("\0", 1));
  EXPECT_EQ(out, "\"\\u0000\"");
}

void write_sample(Writer& w) {
  w.begin_object();
  w.member("a", 1.0);
  w.key("empty_object");
  w.begin_object();
  w.end_object();
  w.key("empty_list");
  w.begin_array();
  w.end_array();
  w.key("list");
  w.begin_array();
  w.integer(-1);
  w.begin_array();
  w.unsigned_integer(2);
  w.end_array();
  w.null();
  w.end_array();
  w.member("b", true);
  w.end_object();
}

TEST(JsonWriter, CompactHasNoWhiteSpace) {
  Writer w(Layout::compact);
  write_sample(w);
  EXPECT_EQ(w.text(), R"({"a":1.0,"empty_object":{},"empty_list":[],"list":[-1,[2],null],"b":true})");
}

TEST(JsonWriter, IndentedUsesTwoBlanksAndNoFinalLineBreak) {
  Writer w(Layout::indented);
  write_sample(w);
  EXPECT_EQ(w.text(), "{\n"
                      "  \"a\": 1.0,\n"
                      "  \"empty_object\": {},\n"
                      "  \"empty_list\": [],\n"
                      "  \"list\": [\n"
                      "    -1,\n"
                      "    [\n"
                      "      2\n"
                      "    ],\n"
                      "    null\n"
                      "  ],\n"
                      "  \"b\": true\n"
                      "}");
}

struct ParseCase {
  std::string_view text;
  bool ok;
  std::string_view error_part;  // a piece of the message when refused
};

TEST(JsonParse, RefusesWhatStoredFilesMustNotHold) {
  const ParseCase cases[] = {
      {R"({"a":1})", true, ""},
      {"{\"a\":1}\n\r\t ", true, ""},
      {R"({"a":1,"a":2})", false, "duplicate field `a`"},
      {R"({"x":{"a":1,"b":{"a":2}}})", true, ""},
      {R"({"x":[{"k":1},{"k":2}]})", true, ""},
      {R"({"x":{"k":1,"k":1}})", false, "duplicate field `k`"},
      {"\xEF\xBB\xBF{}", false, "byte-order mark"},
      {R"({"a":1} x)", false, ""},
      {R"({"a":1}{})", false, ""},
      {"", false, ""},
      {"{\"a\":", false, ""},
      {"1e400", false, ""},
      {"\"\xC3\x28\"", false, ""},
      {std::string_view("{}\0x", 4), false, "NUL"},
      {std::string_view("{\"a\":1}\0\0\0", 10), false, "NUL"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    if (!c.ok && !v) {
      EXPECT_NE(v.error().find(c.error_part), std::string::npos) << c.text << ": " << v.error();
    }
  }
}

TEST(JsonParse, DeepNestingIsAnOrdinaryError) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto v = parse(deep);
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().find("recursion limit"), std::string::npos);
  const std::string ok = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(parse(ok));
}

TEST(JsonRead, IntegersOnlyWhenSpelledAsIntegersAndInRange) {
  struct Case {
    std::string_view text;
    bool u32_ok, u64_ok, i32_ok;
  };
  const Case cases[] = {
      {"6", true, true, true},
      {"0", true, true, true},
      {"6.0", false, false, false},
      {"6e0", false, false, false},
      {"-1", false, false, true},
      {"4294967295", true, true, false},
      {"4294967296", false, true, false},
      {"18446744073709551615", false, true, false},
      {"18446744073709551616", false, false, false},
      {"2147483647", true, true, true},
      {"-2147483648", false, false, true},
      {"-2147483649", false, false, false},
      {"\"6\"", false, false, false},
      {"null", false, false, false},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v) << c.text;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    std::int32_t i32 = 0;
    EXPECT_EQ(read(*v, u32).has_value(), c.u32_ok) << c.text;
    EXPECT_EQ(read(*v, u64).has_value(), c.u64_ok) << c.text;
    EXPECT_EQ(read(*v, i32).has_value(), c.i32_ok) << c.text;
  }
}

TEST(JsonRead, NumbersAcceptIntegersAndNullOnlyIntoOptionals) {
  auto v = parse(R"({"a":100,"b":null})");
  ASSERT_TRUE(v);
  double a = 0;
  ASSERT_TRUE(required(*v, "a", a));
  EXPECT_EQ(a, 100.0);
  double b = 1;
  EXPECT_FALSE(required(*v, "b", b));
  std::optional<double> ob = 1.0;
  ASSERT_TRUE(optional(*v, "b", ob));
  EXPECT_FALSE(ob);
  std::optional<double> missing = 7.0;
  ASSERT_TRUE(optional(*v, "c", missing));
  EXPECT_EQ(missing, 7.0);
  auto status = required(*v, "c", a);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "missing field `c`");
}

}  // namespace
}  // namespace olvix::json

namespace olvix::json {
namespace {
TEST(JsonParse, LongNumberTokens) {
  const std::string text = "0." + std::string(300, '0') + "1";
  auto v = parse(text);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->get<double>(), 1e-301);
}
}  // namespace
}  // namespace olvix::json

namespace olvix::json {
namespace {
TEST(JsonParse, OutsideFilesMayRepeatAKeyAndTheLastWins) {
  auto v = parse(R"({"a":{"x":1},"a":[2]})", ParseLimits{.allow_duplicate_keys = true});
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["a"], Value::array({2}));
}
}  // namespace
}  // namespace olvix::json

namespace olvix::json {
namespace {
TEST(JsonParse, MessagesAreValidUtf8) {
  for (std::string_view text : {"{}\xff", "{\"ключ\": труЖ}", "[1, \xd0"}) {
    auto v = parse(text);
    ASSERT_FALSE(v) << text;
    EXPECT_TRUE(text::is_valid_utf8(v.error())) << v.error();
  }
}
}  // namespace
}  // namespace olvix::json

namespace olvix::json {
namespace {
TEST(JsonParse, UnderflowReadsAsTheNearestDouble) {
  const std::pair<std::string_view, double> cases[] = {{"1e-400", 0.0}, {"-1e-400", -0.0}, {"3e-324", 5e-324}, {"2e-324", 0.0}};
  for (const auto& [text, want] : cases) {
    auto v = parse(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(v->get<double>(), want) << text;
    EXPECT_EQ(std::signbit(v->get<double>()), std::signbit(want)) << text;
  }
  EXPECT_FALSE(parse("1e400"));
}
}  // namespace
}  // namespace olvix::json
