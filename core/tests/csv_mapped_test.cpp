#include "olvix/core/devices/csv_mapped.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"

namespace olvix::devices::csv_mapped {
namespace {

// time, lat, lon, value in columns 0..3; the front-end's ISO-like pattern.
CsvMapping basic(char32_t delimiter = U',', std::uint64_t skip_rows = 0) {
  CsvMapping m;
  m.delimiter = delimiter;
  m.skip_rows = skip_rows;
  m.time = 0;
  m.time_format = "%Y-%m-%d %H:%M:%S";
  m.lat = 1;
  m.lon = 2;
  m.value = 3;
  return m;
}

const std::string no_readings = "По этому сопоставлению не прочиталось ни одного измерения. ";
const std::string mostly_broken =
    "Большая часть строк не читается — проверьте сопоставление столбцов и формат времени. ";
const std::string bad_rows = "Не удалось прочитать строк: ";
const std::string no_fix = "Пропущено строк без координат: ";
const std::string bad_time = "время «bad» не подходит под «%Y-%m-%d %H:%M:%S»";

std::string rows(std::string_view row, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out.append(row).append("\n");
  return out;
}

struct ParseCase {
  std::string name;
  std::string text;
  CsvMapping mapping;
  std::string error;  // empty: the file is accepted
  std::vector<std::uint64_t> seqs = {};
  std::vector<std::string> warnings = {};
};

class CsvMappedParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CsvMappedParse, MatchesTable) {
  const ParseCase& c = GetParam();
  const auto got = parse(c.text, c.mapping, 0);
  if (!c.error.empty()) {
    ASSERT_FALSE(got.has_value()) << "accepted " << got->measurements.size() << " readings";
    EXPECT_EQ(got.error().text, c.error);
    EXPECT_EQ(got.error().kind, ParseError::Kind::message);
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().text;
  std::vector<std::uint64_t> seqs;
  for (const auto& m : got->measurements) seqs.push_back(m.seq);
  EXPECT_EQ(seqs, c.seqs);
  EXPECT_EQ(got->warnings, c.warnings);
}

const std::string good = "2024-05-01 10:00:00,55.5,37.5,1";

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvMappedParse,
    testing::Values(
        ParseCase{"EmptyText", "", basic(), no_readings},
        ParseCase{"OnlyHeaderRecords", "time,lat,lon,value\nunits\n", basic(U',', 2), no_readings},
        ParseCase{"SkipRowsBeyondTheFile", good + "\n", basic(U',', 99), no_readings},
        ParseCase{"AllWithoutFix", rows("2024-05-01 10:00:00,0,0,1", 3), basic(),
                  no_readings + no_fix + "3 — прибор ещё не видел спутников."},
        ParseCase{"HalfBrokenPasses", rows(good, 5) + rows("bad,1,1,1", 5), basic(), "", {1, 2, 3, 4, 5},
                  {bad_rows + "5 (первая — строка 6: " + bad_time + ")."}},
        ParseCase{"MostlyBrokenFails", rows(good, 4) + rows("bad,1,1,1", 6), basic(),
                  mostly_broken + bad_rows + "6 (первая — строка 5: " + bad_time + ")."},
        ParseCase{"SeqCountsCountedRows", "time,lat,lon,value\n" + good + "\nbad,1,1,1\n" + good + "\n", basic(U',', 1), "",
                  {1, 3}, {bad_rows + "1 (первая — строка 3: " + bad_time + ")."}},
        ParseCase{"SeparatorRecordTakesANumberButNoSeq", good + "\n , ,\t\n" + good + "\nbad\n" + good + "\n", basic(), "",
                  {1, 2, 4}, {bad_rows + "1 (первая — строка 4: " + bad_time + ")."}},
        ParseCase{"EmptyLinesAreNoRecords", "\n\r\n" + good + "\r\n\r\n\n" + "bad\r\n" + good, basic(), "", {1, 3},
                  {bad_rows + "1 (первая — строка 2: " + bad_time + ")."}},
        // Record numbers, not line numbers: a quoted line break keeps one record, and the empty
        // lines before the header neither take a number nor use up `skip_rows`.
        ParseCase{"QuotedLineBreakIsOneRecord", "\"2024-05-01 10:00:00\",55.5,37.5,\"1\r\n\n\"\n" + good + "\nbad\n", basic(),
                  "", {1, 2}, {bad_rows + "1 (первая — строка 3: " + bad_time + ")."}},
        ParseCase{"EmptyLinesDoNotUseUpSkipRows", "\n\r\ntime,lat,lon,value\n\n" + good + "\nbad\n" + good + "\n", basic(U',', 1), "",
                  {1, 3}, {bad_rows + "1 (первая — строка 3: " + bad_time + ")."}},
        ParseCase{"BareCarriageReturnsEndRecords", good + "\r" + good + "\rbad\r" + good + "\r", basic(), "", {1, 2, 4},
                  {bad_rows + "1 (первая — строка 3: " + bad_time + ")."}},
        ParseCase{"ByteOrderMarkIsSkipped", "\xEF\xBB\xBF" + good + "\n", basic(), "", {1}},
        ParseCase{"TimeColumnBeyondTheRecord", good + "\n55.5,37.5\n" + good + "\n",
                  [] { auto m = basic(); m.time = 4; m.lat = 0; m.lon = 1; m.value = 2; return m; }(),
                  no_readings + bad_rows + "3 (первая — строка 1: время «» не подходит под «%Y-%m-%d %H:%M:%S»)."},
        ParseCase{"RecordShorterThanValue", good + "\n2024-05-01 10:00:00,55.5,37.5\n" + good + "\n", basic(), "", {1, 3},
                  {bad_rows + "1 (первая — строка 2: координаты или значение не разобрать)."}},
        ParseCase{"PoleAndDateLineAccepted", "2024-05-01 10:00:00,90,-180,1\n", basic(), "", {1}},
        ParseCase{"OffEarth", good + "\n2024-05-01 10:00:00,90.5,37,1\n" + good + "\n", basic(), "", {1, 3},
                  {bad_rows + "1 (первая — строка 2: координаты вне Земли: 90.5, 37)."}},
        ParseCase{"NoFixBeforeOffEarth", "2024-05-01 10:00:00,0,0,x\n" + good + "\n" + good + "\n", basic(), "", {2, 3},
                  {bad_rows + "1 (первая — строка 1: координаты или значение не разобрать)."}},
        ParseCase{"QuotedFieldsKeepSeparatorsAndLineEnds",
                  "\"2024-05-01 10:00:00\",\"55,5\",\"37\n\",\"1\",\"say \"\"hi\"\"\"\n" + good + "\n", basic(), "", {1, 2},
                  {}},
        ParseCase{"UnterminatedQuoteRunsToTheEnd", "\"" + good + "\n" + good + "\n", basic(),
                  no_readings + bad_rows + "1 (первая — строка 1: время «2024-05-01 10:00:00,55.5,37.5,1\n"
                                           "2024-05-01 10:00:00,55.5,37.5,1» не подходит под «%Y-%m-%d %H:%M:%S»)."},
        ParseCase{"SemicolonWithDecimalCommas", "01.05.2024 10:00:00; 55,75 ;37,5;0,2\n",
                  [] { auto m = basic(U';'); m.time_format = "%d.%m.%Y %H:%M:%S"; return m; }(), "", {1}},
        ParseCase{"TabDelimiter", "2024-05-01 10:00:00\t55.5\t37.5\t1\t\n", basic(U'\t'), "", {1}},
        ParseCase{"TwoDigitYears", "69-05-01 10:00:00,55.5,37.5,1\n70-05-01 10:00:00,55.5,37.5,1\n",
                  [] { auto m = basic(); m.time_format = "%y-%m-%d %H:%M:%S"; return m; }(), "", {1, 2}},
        ParseCase{"DelimiterAboveLatin1", good + "\n", basic(U'→'), "Разделитель должен быть обычным знаком."},
        ParseCase{"Latin1DelimiterCutsCharacters", "2024-05-01 10:00:00§55.5§37.5§1\n", basic(U'§'),
                  no_readings + bad_rows + "1 (первая — строка 1: запись не читается как текст UTF-8)."},
        ParseCase{"UnknownTimeConversion", good + "\n",
                  [] { auto m = basic(); m.time_format = "%Q"; return m; }(),
                  no_readings + bad_rows + "1 (первая — строка 1: время «2024-05-01 10:00:00» не подходит под «%Q»)."},
        ParseCase{"HugeColumnNumbers", good + "\n",
                  [] { auto m = basic(); m.height = UINT64_MAX; m.scanning = UINT64_MAX - 1; return m; }(), "", {1}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(CsvMappedParse, ReadsEveryField) {
  CsvMapping m = basic();
  m.unit = measurement::Unit::LelM;
  m.height = 4;
  m.signal = 5;
  m.range = 6;
  m.satellites = 7;
  m.scanning = 8;
  const std::string text =
      "2024-05-01 10:00:00,55.5,37.5,\"12,5\",45.5,812,48.25,7.9,0\n"
      "2024-05-01 10:00:01,55.5,37.5,0.2,x,,0,-3,2\n"
      "2024-05-01 10:00:02,55.5,37.5,1,1,1,1,5e12,\n"
      "2024-05-01 10:00:03,55.5,37.5,1\n";
  const auto got = parse(text, m, 480 * 60);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  const auto& ms = got->measurements;
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(datetime::to_rfc3339(ms[0].time), "2024-05-01T02:00:00Z");
  EXPECT_EQ(ms[0].lat, 55.5);
  EXPECT_EQ(ms[0].lon, 37.5);
  EXPECT_EQ(ms[0].value, 12.5);
  EXPECT_EQ(ms[0].unit, measurement::Unit::LelM);
  EXPECT_EQ(ms[0].height, 45.5);
  EXPECT_EQ(ms[0].signal, 812.0);
  EXPECT_EQ(ms[0].range, 48.25);
  EXPECT_EQ(ms[0].satellites, 7u);
  EXPECT_EQ(ms[0].scanning, false);

  EXPECT_EQ(ms[1].height, std::nullopt);
  EXPECT_EQ(ms[1].signal, std::nullopt);
  EXPECT_EQ(ms[1].range, 0.0);
  EXPECT_EQ(ms[1].satellites, 0u);
  EXPECT_EQ(ms[1].scanning, true);

  EXPECT_EQ(ms[2].satellites, 4294967295u);
  EXPECT_EQ(ms[2].scanning, std::nullopt);

  EXPECT_EQ(ms[3].height, std::nullopt);
  EXPECT_EQ(ms[3].satellites, std::nullopt);
  EXPECT_EQ(ms[3].scanning, std::nullopt);
  EXPECT_TRUE(got->warnings.empty());
}

// The mapped reader keeps instants within the four-digit years just as the BLV reader does.
TEST(CsvMappedParse, KeepsInstantsWithinFourDigitYears) {
  struct Case {
    std::string_view local;
    std::int32_t offset_minutes;
    std::string_view utc;  // empty: the record is refused as out of range
  };
  const Case cases[] = {
      {"9999-12-31 23:59:59", 0, "9999-12-31T23:59:59Z"},
      {"9999-12-31 23:59:59", 60, "9999-12-31T22:59:59Z"},
      {"9999-12-31 23:59:59", -60, ""},
      {"0000-01-01 00:00:00", 0, "0000-01-01T00:00:00Z"},
      {"0000-01-01 00:00:00", -60, "0000-01-01T01:00:00Z"},
      {"0000-01-01 00:00:00", 60, ""},
  };
  for (const auto& c : cases) {
    const std::string text = "2024-05-01 10:00:00,55.5,37.5,1\n" + std::string(c.local) + ",55.5,37.5,1\n";
    const auto got = parse(text, basic(), c.offset_minutes * 60);
    ASSERT_TRUE(got.has_value()) << c.local << " at " << c.offset_minutes << ": " << got.error().text;
    if (c.utc.empty()) {
      EXPECT_EQ(got->measurements.size(), 1u) << c.local << " at " << c.offset_minutes;
      EXPECT_EQ(got->warnings, std::vector<std::string>{bad_rows + "1 (первая — строка 2: время вне допустимого)."})
          << c.local << " at " << c.offset_minutes;
    } else {
      ASSERT_EQ(got->measurements.size(), 2u) << c.local << " at " << c.offset_minutes;
      EXPECT_EQ(datetime::to_rfc3339(got->measurements[1].time), c.utc) << c.local << " at " << c.offset_minutes;
      EXPECT_TRUE(datetime::parse_rfc3339(c.utc).has_value()) << c.utc;
    }
  }
}

TEST(CsvMappedParse, UnquotesBeforeTrimming) {
  CsvMapping m = basic();
  m.height = 4;
  const auto got = parse("\" 2024-05-01 10:00:00 \",\"55.5\"  ,37.5,1,\"4\"\"\"\n", m, 0);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(got->measurements.at(0).lat, 55.5);
  EXPECT_EQ(got->measurements.at(0).height, std::nullopt);  // 4" is not a number
  // A quote after blanks does not open a quoted field: it stays in the text.
  const auto literal = parse("2024-05-01 10:00:00,  \"55.5\",37.5,1\n", m, 0);
  ASSERT_FALSE(literal.has_value());
  EXPECT_EQ(literal.error().text, no_readings + bad_rows + "1 (первая — строка 1: координаты или значение не разобрать).");
}

struct GuessCase {
  std::string_view name;
  std::string_view text;
  char32_t want;
};

TEST(CsvMappedGuessDelimiter, MatchesTable) {
  const std::vector<GuessCase> cases = {
      {"equal counts keep the comma", "a,b,c;d;e\nf,g,h;i;j\n", U','},
      {"more semicolon pieces", "a,b;c;d;e\nf,g;h;i;j\n", U';'},
      {"uneven commas are out", "a,b;c\na,b,c;d\n", U';'},
      {"blank lines only", "\n  \n\t\n", U','},
      {"empty", "", U','},
      {"one column", "abc\ndef\n", U','},
      {"trailing tab counts its empty piece", "a\tb\t\nc\td\te\n", U'\t'},
      {"vertical bar", "a|b|c\n\nd|e|f", U'|'},
      {"bare CR makes one line", "a;b\rc;d;e\r", U';'},
      {"only ten lines are looked at", "a;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b;c;d\n", U';'},
      {"the eleventh line would break the tie", "a;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b\na;b;c\n", U','},
      {"quotes are not regarded", "\"1,5\";2\n\"2,5\";3\n", U','},
  };
  for (const auto& [name, text, want] : cases) EXPECT_EQ(guess_delimiter(text), want) << name;
}

struct PreviewCase {
  std::string_view name;
  std::string_view text;
  std::size_t count;
  CsvPreview want;
};

TEST(CsvMappedPreview, MatchesTable) {
  using Rows = std::vector<std::vector<std::string>>;
  const std::vector<PreviewCase> cases = {
      {"fewer lines than asked", "a;b\n\n c ; d \n1;2\n3;4\n5;6\n", 12,
       {U';', Rows{{"a", "b"}, {"c", "d"}, {"1", "2"}, {"3", "4"}, {"5", "6"}}}},
      {"empty text", "", 12, {U',', Rows{}}},
      {"count limits the rows", "a,b\nc,d\ne,f\n", 2, {U',', Rows{{"a", "b"}, {"c", "d"}}}},
      {"byte-order mark kept", "\xEF\xBB\xBFtime;lat\n1;2\n", 12, {U';', Rows{{"\xEF\xBB\xBFtime", "lat"}, {"1", "2"}}}},
      {"quotes are text", "\"a;b\";c\n\"d;e\";f\n", 12, {U';', Rows{{"\"a", "b\"", "c"}, {"\"d", "e\"", "f"}}}},
      {"bare CR stays inside the line", "a;b\rc;d", 12, {U';', Rows{{"a", "b\rc", "d"}}}},
      {"tab with an empty last piece", "a\tb\t\r\n", 12, {U'\t', Rows{{"a", "b", ""}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(preview(c.text, c.count), c.want) << c.name;
}

TEST(CsvMappedPreview, CompactJson) {
  const CsvPreview p{U'\t', {{"a", "б\""}, {}}};
  EXPECT_EQ(json::to_text(p), "{\"delimiter\":\"\\t\",\"rows\":[[\"a\",\"б\\\"\"],[]]}");
  EXPECT_EQ(json::to_text(CsvPreview{}), "{\"delimiter\":\",\",\"rows\":[]}");
}

// Rows of one second share their time text; each row still gets the time its own text spells,
// also when the text is put together from a quoted part (the reader's scratch copy, which the
// next record overwrites) and when a repeated text does not read at all.
TEST(CsvMappedTimes, EachRowGetsTheTimeOfItsOwnText) {
  const std::string text =
      "\"2024-05-01\" 10:00:00,55.5,37.5,1\n"
      "\"2024-05-01\" 10:00:00,55.5,37.5,2\n"
      "\"2024-05-01\" 10:00:01,55.5,37.5,3\n"
      "2024-05-01 10:00:01,55.5,37.5,4\n"
      "bad,55.5,37.5,5\n"
      "\"2024-05-01\" 10:00:02,55.5,37.5,6\n"
      "2024-05-01 10:00:02,55.5,37.5,7\n";
  const auto got = parse(text, basic(), 3600);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  std::vector<std::string> times;
  for (const auto& m : got->measurements) times.push_back(datetime::to_rfc3339(m.time));
  EXPECT_EQ(times, (std::vector<std::string>{"2024-05-01T09:00:00Z", "2024-05-01T09:00:00Z", "2024-05-01T09:00:01Z",
                                             "2024-05-01T09:00:01Z", "2024-05-01T09:00:02Z", "2024-05-01T09:00:02Z"}));
  EXPECT_EQ(got->warnings.size(), 1u);
}

}  // namespace
}  // namespace olvix::devices::csv_mapped
