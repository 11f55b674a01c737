#include "olvix/core/devices/blv.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"

namespace olvix::devices::blv {
namespace {

constexpr std::int32_t utc8 = 480 * 60;

struct ParseCase {
  std::string_view name;
  std::string_view text;
  std::string error;  // empty: the file is accepted
  std::vector<std::uint64_t> seqs = {};
  std::vector<std::string> warnings = {};
};

std::vector<std::uint64_t> seqs_of(const Readings& r) {
  std::vector<std::uint64_t> out;
  for (const auto& m : r.measurements) out.push_back(m.seq);
  return out;
}

class BlvParse : public testing::TestWithParam<ParseCase> {};

TEST_P(BlvParse, MatchesTable) {
  const ParseCase& c = GetParam();
  const auto got = parse(c.text, utc8);
  if (!c.error.empty()) {
    ASSERT_FALSE(got.has_value()) << "accepted, seqs " << testing::PrintToString(seqs_of(*got));
    EXPECT_EQ(got.error().text, c.error);
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().text;
  EXPECT_EQ(seqs_of(*got), c.seqs);
  EXPECT_EQ(got->warnings, c.warnings);
}

const std::string bad_rows = "Не удалось прочитать строк: ";
const std::string no_fix = "Пропущено строк без координат: ";

INSTANTIATE_TEST_SUITE_P(
    Cases, BlvParse,
    testing::Values(
        ParseCase{"Empty", "", "Файл пуст."},
        ParseCase{"BlankLinesOnly", "\n  \r\n\t\n\xC2\xA0\n", "Файл пуст."},
        ParseCase{"NoTimeColumn", "longitude,latitude,data\n1,2,3\n",
                  "Это не похоже на выгрузку BLV: в заголовке нет столбца «time»."},
        ParseCase{"NoDataColumn", "time,longitude,latitude,light\n",
                  "Это не похоже на выгрузку BLV: в заголовке нет столбца «data»."},
        ParseCase{"QuotedNames", "\"time\",\"longitude\",\"latitude\",\"data\"\n24-05-01 10:00:00,37.5,55.5,1\n",
                  "Это не похоже на выгрузку BLV: в заголовке нет столбца «time»."},
        ParseCase{"ByteOrderMarkStaysInTheFirstName", "\xEF\xBB\xBFtime,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\n",
                  "Это не похоже на выгрузку BLV: в заголовке нет столбца «time»."},
        ParseCase{"LetterCaseAndBlanksInHeader", " TIME , Longitude,LATITUDE ,Data\n24-05-01 10:00:00,37.5,55.5,100\n", "", {1}},
        ParseCase{"FirstOfTwoEqualNamesCounts", "time,longitude,latitude,data,data\n24-05-01 10:00:00,37.5,55.5,100,x\n", "", {1}},
        ParseCase{"NumOrdersTheReadings",
                  "num,time,longitude,latitude,data\n3,24-05-01 10:00:02,37.5,55.5,1\n1,24-05-01 10:00:00,37.5,55.5,1\n"
                  "2,24-05-01 10:00:01,37.5,55.5,1\n",
                  "", {1, 2, 3}},
        ParseCase{"NumClampedAndTruncated",
                  "num,time,longitude,latitude,data\n7.9,24-05-01 10:00:00,37.5,55.5,1\n-5,24-05-01 10:00:00,37.5,55.5,1\n"
                  "1e30,24-05-01 10:00:00,37.5,55.5,1\n18446744073709551615,24-05-01 10:00:00,37.5,55.5,1\n",
                  "", {0, 7, 18446744073709551615u, 18446744073709551615u}},
        ParseCase{"NumNotANumberCountsDataRows",
                  "num,time,longitude,latitude,data\n10,24-05-01 10:00:00,37.5,55.5,1\nx,24-05-01 10:00:00,37.5,55.5,1\n", "",
                  {2, 10}},
        ParseCase{"SeqGapsShowDroppedRows",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\nbad,37.5,55.5,1\n24-05-01 10:00:02,37.5,55.5,1\n",
                  "", {1, 3}, {bad_rows + "1 (первая — строка 3: время «bad» не разобрать)."}},
        ParseCase{"BlankLinesCountInRowNumbers",
                  "\ntime,longitude,latitude,data\n\n24-05-01 10:00:00,37.5,55.5,1\n   \n24-05-01 10:00:00,37.5,55.5,1\n"
                  "24-05-01 10:00:00,abc,55.5,1\n24-05-01 10:00:00,37.5,55.5,1\n",
                  "", {1, 2, 4}, {bad_rows + "1 (первая — строка 7: координаты не разобрать)."}},
        ParseCase{"CrLfLineEnds", "time,longitude,latitude,data\r\n24-05-01 10:00:00,37.5,55.5,1\r\n24-05-01 10:00:01,37.5,55.5,2\r\n",
                  "", {1, 2}},
        ParseCase{"BareCarriageReturnsMakeOneLine", "time,longitude,latitude,data\r24-05-01 10:00:00,37.5,55.5,1\r",
                  "Это не похоже на выгрузку BLV: в заголовке нет столбца «data»."},
        ParseCase{"FourDigitYear", "time,longitude,latitude,data\n2024-05-01 10:00:00,37.5,55.5,1\n", "", {1}},
        ParseCase{"TimeWithFractionIsBroken",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\n24-05-01 10:00:00.5,37.5,55.5,1\n", "", {1},
                  {bad_rows + "1 (первая — строка 3: время «24-05-01 10:00:00.5» не разобрать)."}},
        ParseCase{"TimeWithZoneIsBroken",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\n 24-05-01 10:00:00Z ,37.5,55.5,1\n", "", {1},
                  {bad_rows + "1 (первая — строка 3: время «24-05-01 10:00:00Z» не разобрать)."}},
        ParseCase{"NoFixRowsAreNotBroken",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,0,0,1\n24-05-01 10:00:01,37.5,55.5,1\n24-05-01 10:00:02,0.0,-0,1\n",
                  "", {2}, {no_fix + "2 — прибор ещё не видел спутников."}},
        ParseCase{"OnlyNoFixRows", "time,longitude,latitude,data\n24-05-01 10:00:00,0,0,1\n24-05-01 10:00:01,0,0,1\n",
                  "В файле нет ни одного измерения с координатами."},
        ParseCase{"HeaderOnly", "time,longitude,latitude,data\n\n", "В файле нет ни одного измерения с координатами."},
        ParseCase{"OnlyBrokenRowsGiveTheWarningsAlone",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,0,0,1\nbad,1,1,1\n",
                  no_fix + "1 — прибор ещё не видел спутников. " + bad_rows +
                      "1 (первая — строка 3: время «bad» не разобрать)."},
        ParseCase{"LatitudeOffEarth",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,91,1\n24-05-01 10:00:00,37.5,55,1\n", "", {2},
                  {bad_rows + "1 (первая — строка 2: координаты вне Земли: 91, 37.5)."}},
        ParseCase{"LongitudeOffEarth",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,200,95.5,1\n24-05-01 10:00:00,37.5,55,1\n", "", {2},
                  {bad_rows + "1 (первая — строка 2: координаты вне Земли: 95.5, 200)."}},
        ParseCase{"PolesAndDateLineAccepted",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,-180,90,1\n24-05-01 10:00:00,180,-90,1\n", "", {1, 2}},
        ParseCase{"MissingDataCell",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\n24-05-01 10:00:00,37.5,55.5\n", "", {1},
                  {bad_rows + "1 (первая — строка 3: значение «» не разобрать)."}},
        ParseCase{"NegativeAndZeroValuesAreValues",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,-3\n24-05-01 10:00:00,37.5,55.5,0\n", "", {1, 2}},
        ParseCase{"HalfBrokenPasses",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\nx,1,1,1\ny,1,1,1\n24-05-01 10:00:00,37.5,55.5,1\n",
                  "", {1, 4}, {bad_rows + "2 (первая — строка 3: время «x» не разобрать)."}},
        ParseCase{"MostlyBrokenFails",
                  "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\nx,1,1,1\ny,1,1,1\nz,1,1,1\n",
                  "Большая часть строк не читается — похоже, это другой формат. " + bad_rows +
                      "3 (первая — строка 3: время «x» не разобрать)."},
        ParseCase{"TimeOutOfRange", "time,longitude,latitude,data\n-262143-01-01 01:00:00,37.5,55.5,1\n",
                  bad_rows + "1 (первая — строка 2: время вне допустимого)."}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Instants stay within the four-digit years whatever the clock offset: beyond them a time
// would be written as "10000-01-01T00:59:59Z" or "-0001-12-31T23:00:00Z".
struct YearEdgeCase {
  std::string_view local;
  std::int32_t offset_minutes;
  std::string_view utc;  // empty: the row is refused as out of range
};

TEST(BlvParse, KeepsInstantsWithinFourDigitYears) {
  const YearEdgeCase cases[] = {
      {"9999-12-31 23:59:59", 0, "9999-12-31T23:59:59Z"},
      {"9999-12-31 23:59:59", 60, "9999-12-31T22:59:59Z"},
      {"9999-12-31 23:59:59", -60, ""},
      {"0000-01-01 00:00:00", 0, "0000-01-01T00:00:00Z"},
      {"0000-01-01 00:00:00", -60, "0000-01-01T01:00:00Z"},
      {"0000-01-01 00:00:00", 60, ""},
      {"+262142-12-31 23:00:00", 0, ""},
  };
  for (const auto& c : cases) {
    const std::string text = "time,longitude,latitude,data\n24-05-01 10:00:00,37.5,55.5,1\n" + std::string(c.local) +
                             ",37.5,55.5,1\n";
    const auto got = parse(text, c.offset_minutes * 60);
    ASSERT_TRUE(got.has_value()) << c.local << " at " << c.offset_minutes << ": " << got.error().text;
    if (c.utc.empty()) {
      EXPECT_EQ(got->measurements.size(), 1u) << c.local << " at " << c.offset_minutes;
      EXPECT_EQ(got->warnings,
                std::vector<std::string>{"Не удалось прочитать строк: 1 (первая — строка 3: время вне допустимого)."})
          << c.local << " at " << c.offset_minutes;
    } else {
      ASSERT_EQ(got->measurements.size(), 2u) << c.local << " at " << c.offset_minutes;
      EXPECT_EQ(datetime::to_rfc3339(got->measurements[1].time), c.utc) << c.local << " at " << c.offset_minutes;
      EXPECT_TRUE(datetime::parse_rfc3339(c.utc).has_value()) << c.utc;
    }
  }
}

TEST(BlvParse, ReadsEveryField) {
  const std::string_view text =
      "num,time,longitude,latitude,height,data,light,distance,gps,rotation\n"
      "5,24-05-01 10:00:00,37.6173125,55.7558231,45.5,125.4,812,48.25,14.9,1\n"
      "6,2024-05-01 10:00:01,37.5,55.5,,7,x,0,-3,0\n"
      "7,99-05-01 10:00:00,37.5,55.5,1,2,3,4,5e12,2\n"
      "8,70-01-01 08:00:00,37.5,55.5\n";
  const auto got = parse(text, utc8);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  const auto& ms = got->measurements;
  ASSERT_EQ(ms.size(), 3u);
  EXPECT_EQ(datetime::to_rfc3339(ms[0].time), "2024-05-01T02:00:00Z");
  EXPECT_EQ(ms[0].lat, 55.7558231);
  EXPECT_EQ(ms[0].lon, 37.6173125);
  EXPECT_EQ(ms[0].height, 45.5);
  EXPECT_EQ(ms[0].value, 125.4);
  EXPECT_EQ(ms[0].unit, measurement::Unit::PpmM);
  EXPECT_EQ(ms[0].signal, 812.0);
  EXPECT_EQ(ms[0].range, 48.25);
  EXPECT_EQ(ms[0].satellites, 14u);
  EXPECT_EQ(ms[0].scanning, true);

  EXPECT_EQ(datetime::to_rfc3339(ms[1].time), "2024-05-01T02:00:01Z");
  EXPECT_EQ(ms[1].height, std::nullopt);
  EXPECT_EQ(ms[1].signal, std::nullopt);
  EXPECT_EQ(ms[1].range, 0.0);
  EXPECT_EQ(ms[1].satellites, 0u);
  EXPECT_EQ(ms[1].scanning, false);

  // 99 is not a year of the 2000s, so the four-digit form reads it as the year 99.
  EXPECT_EQ(ms[2].time, datetime::from_naive({{99, 5, 1}, 10, 0, 0, 0}, utc8));
  EXPECT_EQ(ms[2].satellites, 4294967295u);
  EXPECT_EQ(ms[2].scanning, true);
  EXPECT_EQ(got->warnings,
            std::vector<std::string>{"Не удалось прочитать строк: 1 (первая — строка 5: значение «» не разобрать)."});
}

TEST(BlvParse, ShortRowLeavesOptionalValuesAbsent) {
  const auto got = parse("time,longitude,latitude,data,height,light,gps,rotation\n24-05-01 10:00:00,37.5,55.5,1\n", 0);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  const auto& m = got->measurements.at(0);
  EXPECT_EQ(m.height, std::nullopt);
  EXPECT_EQ(m.signal, std::nullopt);
  EXPECT_EQ(m.satellites, std::nullopt);
  EXPECT_EQ(m.scanning, std::nullopt);
  EXPECT_EQ(datetime::to_rfc3339(m.time), "2024-05-01T10:00:00Z");
}

TEST(BlvParse, EqualSeqKeepFileOrder) {
  const auto got = parse(
      "num,time,longitude,latitude,data\n2,24-05-01 10:00:00,37.5,55.5,1\n1,24-05-01 10:00:00,37.5,55.5,2\n"
      "2,24-05-01 10:00:00,37.5,55.5,3\n1,24-05-01 10:00:00,37.5,55.5,4\n0,24-05-01 10:00:00,37.5,55.5,5\n",
      0);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  std::vector<double> values;
  for (const auto& m : got->measurements) values.push_back(m.value);
  EXPECT_EQ(values, (std::vector<double>{5, 2, 4, 1, 3}));
}

struct LooksLikeCase {
  std::string_view text;
  bool want;
};

TEST(BlvLooksLike, MatchesTable) {
  const std::vector<LooksLikeCase> cases = {
      {"time,longitude,latitude,data,light\n", true},
      {"\n\n  \nnum, Light ,DATA,latitude,LONGITUDE,time,gps", true},
      {"time,longitude,latitude,data\n", false},  // parses, but without light it is not recognised
      {"\xEF\xBB\xBFtime,longitude,latitude,data,light\n", false},
      {"", false},
      {" \n\t\n", false},
      {"a,b\ntime,longitude,latitude,data,light\n", false},  // only the first non-blank line counts
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(looks_like(text), want) << testing::PrintToString(std::string(text));
}

// Rows of one second share their time text; each row still gets the time its own text spells,
// the year 99 of the four-digit form included.
TEST(BlvTimes, EachRowGetsTheTimeOfItsOwnText) {
  const std::string text =
      "time,longitude,latitude,data\n"
      "24-05-01 10:00:00,37.5,55.5,1\n24-05-01 10:00:00,37.5,55.5,1\n"
      "99-05-01 10:00:00,37.5,55.5,1\n99-05-01 10:00:00,37.5,55.5,1\n"
      "2024-05-01 10:00:01,37.5,55.5,1\n24-05-01 10:00:01,37.5,55.5,1\n";
  const auto got = parse(text, 0);
  ASSERT_TRUE(got.has_value()) << got.error().text;
  std::vector<std::string> times;
  for (const auto& m : got->measurements) times.push_back(datetime::to_rfc3339(m.time));
  EXPECT_EQ(times, (std::vector<std::string>{"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", "0099-05-01T10:00:00Z",
                                             "0099-05-01T10:00:00Z", "2024-05-01T10:00:01Z", "2024-05-01T10:00:01Z"}));
}

}  // namespace
}  // namespace olvix::devices::blv
