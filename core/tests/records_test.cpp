// Records of readings, settings, device profiles, surveys and routes: exact JSON text both ways.
#include <gtest/gtest.h>

#include <cmath>

#include "olvix/core/devices/profile.hpp"
#include "olvix/core/measurement.hpp"
#include "olvix/core/settings.hpp"
#include "olvix/core/store/records.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix {
namespace {

using json::Layout;

// Pins the JSON form of readings, settings, profiles, surveys, site objects and tracks by writing
// values with json::to_text and reading text back through from, which names the target type and
// yields either the value or an error string. Most tests walk a table of texts and compare
// acceptance first, then the value read. The recurring rules are which keys may be missing, which
// may be null, and how strictly names and whole numbers are matched. The survey test ties
// sample_survey to survey_golden, so a change to one needs the same change in the other.
template <class T>
std::expected<T, std::string> from(std::string_view text) {
  return json::from_text<T>(text);
}

// The eleven keys are written in a fixed order, and empty optionals still appear as null, so the
// object has the same shape for every reading.
TEST(MeasurementJson, AllElevenKeysAbsentAsNull) {
  measurement::Measurement m;
  m.seq = 7;
  m.time = *datetime::parse_rfc3339("2026-06-25T08:03:16.250Z");
  m.lat = 55.5;
  m.lon = 37.0;
  // JSON has no NaN, so a NaN in this plain double has to come out as null.
  m.value = std::nan("");
  m.unit = measurement::Unit::LelM;
  // Zero is a real range, not a missing one: it must print as 0.0 while the unset height beside it
  // prints null.
  m.range = 0.0;
  EXPECT_EQ(json::to_text(m),
            R"({"seq":7,"time":"2026-06-25T08:03:16.250Z","lat":55.5,"lon":37.0,"height":null,"value":null,)"
            R"("unit":"LelM","signal":null,"range":0.0,"satellites":null,"scanning":null})");
  // One LelM unit counts as 500 ppm·m, so 0.2 becomes 100 and 2.0 becomes 1000, which are exactly
  // the default elevated and high levels.
  m.value = 0.2;
  EXPECT_EQ(measurement::ppm_m(m), 100.0);
  m.value = 2.0;
  EXPECT_EQ(measurement::ppm_m(m), 1000.0);
}

// Unit names match to the letter, so a leading blank or other case is refused. The object form
// takes a single known name whose payload is null; a payload of 1 or a second name fails.
TEST(UnitJson, ExactNamesOrTheTaggedObject) {
  const std::pair<std::string_view, std::optional<measurement::Unit>> cases[] = {
      {R"("PpmM")", measurement::Unit::PpmM}, {R"("LelM")", measurement::Unit::LelM},
      {R"({"LelM":null})", measurement::Unit::LelM}, {R"("ppmm")", std::nullopt},
      {R"(" PpmM")", std::nullopt},           {R"("lelm")", std::nullopt},
      {R"({"LelM":1})", std::nullopt},         {R"({"LelM":null,"PpmM":null})", std::nullopt},
      {"1", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    auto unit = from<measurement::Unit>(text);
    EXPECT_EQ(unit.has_value(), want.has_value()) << text;
    // A mismatch in the check above doesn't stop the test, so both sides must hold a value before
    // they are dereferenced.
    if (unit && want) {
      EXPECT_EQ(*unit, *want) << text;
    }
  }
}

// Floating-point settings print with a decimal part even when whole (200.0), while the count
// min_points prints as a bare 2. That difference is part of the stored text.
TEST(SettingsJson, DefaultsWrittenWithEveryKey) {
  EXPECT_EQ(json::to_text(settings::AnalysisSettings{}),
            R"({"quality":{"min_signal":200.0,"min_satellites":null,"max_range":300.0,"min_height":3.0},)"
            R"("levels":{"elevated":100.0,"high":1000.0},)"
            R"("hotspots":{"join_distance_m":15.0,"min_points":2,"spike_ratio":5.0,"slant_offset_m":25.0}})");
}

// Three cases must stay apart: an absent key keeps the default, null empties an optional limit,
// and null for a non-optional number or a whole section is an error.
TEST(SettingsJson, MissingTakesTheDefaultNullSwitchesTheTestOff) {
  struct Case {
    std::string_view text;
    bool ok;
    settings::AnalysisSettings want;
  };
  // min_signal defaults to 200.0, so only an explicit reset tells "switched off" apart from "not
  // mentioned".
  settings::AnalysisSettings signal_off;
  signal_off.quality.min_signal.reset();
  settings::AnalysisSettings sats6;
  sats6.quality.min_satellites = 6;
  // Zero is stored as given, not raised to 1 on reading; the plain search in search_reference.hpp
  // is what counts it as 1.
  settings::AnalysisSettings points0;
  points0.hotspots.min_points = 0;
  // Whole-number fields refuse 6.0 as well as -1, while a floating-point field accepts the integer
  // 100 and so equals its default. Unknown keys are skipped, but a key given twice is refused even
  // inside a nested section.
  const Case cases[] = {
      {"{}", true, {}},
      {R"({"unknown":[1,2],"x":null})", true, {}},
      {R"({"quality":{}})", true, {}},
      {R"({"quality":{"min_signal":null}})", true, signal_off},
      {R"({"quality":{"min_satellites":6}})", true, sats6},
      {R"({"quality":{"min_satellites":null}})", true, {}},
      {R"({"quality":{"min_satellites":6.0}})", false, {}},
      {R"({"quality":{"min_satellites":-1}})", false, {}},
      {R"({"levels":{"elevated":100}})", true, {}},
      {R"({"levels":null})", false, {}},
      {R"({"levels":{"high":null}})", false, {}},
      {R"({"hotspots":{"min_points":0}})", true, points0},
      {R"({"hotspots":{"min_points":6.0}})", false, {}},
      {R"({"hotspots":{"min_points":2,"min_points":3}})", false, {}},
      {R"({"quality":"x"})", false, {}},
  };
  for (const auto& c : cases) {
    auto s = from<settings::AnalysisSettings>(c.text);
    ASSERT_EQ(s.has_value(), c.ok) << c.text;
    if (s) {
      EXPECT_EQ(*s, c.want) << c.text;
    }
  }
  // The empty limit must be written as null for this to hold: if the key were left out, reading
  // would bring back 200.0.
  auto round = from<settings::AnalysisSettings>(json::to_text(signal_off, Layout::indented));
  ASSERT_TRUE(round);
  EXPECT_EQ(*round, signal_off);
}

// A value tree built in code can carry a NaN that JSON text can't express, so the reader has to
// check finiteness itself instead of relying on the parser.
TEST(SettingsJson, NonFiniteNumbersFromCodeAreRefused) {
  json::Value v = {{"levels", {{"elevated", std::nan("")}}}};
  EXPECT_FALSE(json::from_value<settings::AnalysisSettings>(v));
}

// Both thresholds are inclusive: 100.0 is already elevated and 1000.0 already high. NaN fails
// every comparison and so falls through to background.
TEST(Levels, HighFirstThenElevated) {
  const settings::Levels levels;
  using settings::Level;
  EXPECT_EQ(levels.level_of(99.999), Level::background);
  EXPECT_EQ(levels.level_of(100.0), Level::elevated);
  EXPECT_EQ(levels.level_of(999.999), Level::elevated);
  EXPECT_EQ(levels.level_of(1000.0), Level::high);
  EXPECT_EQ(levels.level_of(std::nan("")), Level::background);
  // With elevated at 100 and high at 50, a reading of 60 is high although it is below elevated,
  // which proves that high is tested first. 40 reaches neither.
  const settings::Levels inverted{100, 50};
  EXPECT_EQ(inverted.level_of(60), Level::high);
  EXPECT_EQ(inverted.level_of(40), Level::background);
}

// A format without parameters shrinks to its kind alone. The offset is kept in minutes, so 480
// means eight hours ahead of UTC.
TEST(ProfileJson, BuiltinCompactForm) {
  const auto builtin = devices::DeviceProfile::blv_ch4_400();
  const std::string text = json::to_text(builtin);
  EXPECT_EQ(text, R"({"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480})");
  auto back = from<devices::DeviceProfile>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, builtin);
  ASSERT_EQ(devices::DeviceProfile::builtin().size(), 1u);
}

// The delimiter is one code point in memory and a one-character string in JSON, so a tab comes out
// escaped. Columns left unset keep their defaults: 0 for the required ones and null for the
// optional ones.
TEST(ProfileJson, CsvMappingKeysAndDelimiters) {
  devices::CsvMapping m;
  m.delimiter = U'\t';
  m.time_format = "%d.%m.%Y %H:%M:%S";
  m.value = 3;
  const devices::DeviceProfile p{"u1", "Мой прибор", devices::format::Csv{m}, -60};
  const std::string text = json::to_text(p);
  EXPECT_EQ(text, R"({"id":"u1","name":"Мой прибор","format":{"kind":"csv","delimiter":"\t","skip_rows":0,"time":0,)"
                  R"("time_format":"%d.%m.%Y %H:%M:%S","lat":0,"lon":0,"value":3,"unit":"PpmM","height":null,)"
                  R"("signal":null,"range":null,"satellites":null,"scanning":null},"utc_offset_minutes":-60})");
  auto back = from<devices::DeviceProfile>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);

  // The fragment has no opening brace, so each row can put its own delimiter in front. The last
  // two rows are spelled out because they change a key inside it.
  const std::string base = R"("skip_rows":1,"time":0,"time_format":"%Y","lat":1,"lon":2,"value":3,"unit":"PpmM")";
  // Length is counted in characters, not bytes: the arrow takes three bytes in UTF-8 and passes,
  // while an empty string and two semicolons fail. The delimiter has no default, so leaving it out
  // fails too.
  const std::pair<std::string, bool> cases[] = {
      {R"({"delimiter":";",)" + base + "}", true},
      {R"({"delimiter":"→",)" + base + "}", true},  // above U+00FF: stored, refused only when reading a log
      {R"({"delimiter":"",)" + base + "}", false},
      {R"({"delimiter":";;",)" + base + "}", false},
      {"{" + base + "}", false},
      {R"({"delimiter":";","skip_rows":-1,"time":0,"time_format":"%Y","lat":1,"lon":2,"value":3,"unit":"PpmM"})", false},
      {R"({"delimiter":";","skip_rows":1,"time":0,"time_format":"%Y","lat":1,"lon":2,"value":3,"unit":"ppm"})", false},
  };
  for (const auto& [mapping, ok] : cases) EXPECT_EQ(from<devices::CsvMapping>(mapping).has_value(), ok) << mapping;
  // Missing optional columns read like null ones.
  auto with_nulls = from<devices::CsvMapping>(R"({"delimiter":";",)" + base +
                                              R"(,"height":null,"signal":null,"range":null,"satellites":null,"scanning":null})");
  // The first two rows are picked by position here and below, so they must stay at the front of
  // the table.
  auto without = from<devices::CsvMapping>(cases[0].first);
  ASSERT_TRUE(with_nulls);
  ASSERT_TRUE(without);
  EXPECT_EQ(*with_nulls, *without);
  auto arrow = from<devices::CsvMapping>(cases[1].first);
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->delimiter, U'→');
}

// The kind is found wherever it stands in the object. Keys that blv doesn't use are dropped on
// reading, so writing the value again gives the short form.
TEST(ProfileJson, FormatKindAnywhereAndBlvIgnoresTheRest) {
  auto f = from<devices::Format>(R"({"delimiter":";","kind":"blv"})");
  ASSERT_TRUE(f);
  EXPECT_TRUE(std::holds_alternative<devices::format::Blv>(*f));
  EXPECT_EQ(json::to_text(*f), R"({"kind":"blv"})");
  auto bad = from<devices::Format>(R"({"kind":"txt"})");
  ASSERT_FALSE(bad);
  // The message for an unknown kind must name both accepted ones.
  EXPECT_NE(bad.error().find("`blv`"), std::string::npos);
  EXPECT_NE(bad.error().find("`csv`"), std::string::npos);
  EXPECT_FALSE(from<devices::Format>(R"({})"));
}

// Minutes go in and seconds come out: 480 * 60 = 28800 and 1439 * 60 = 86340. A full day either
// way is refused, and so are the 32-bit limits, whose product with 60 would not fit in 32 bits.
TEST(ProfileOffset, ValidRangeIsPlusMinus1439) {
  const std::pair<std::int64_t, std::optional<std::int32_t>> cases[] = {
      {0, 0}, {480, 28800}, {1439, 86340}, {-1439, -86340}, {1440, std::nullopt}, {-1440, std::nullopt},
      {std::numeric_limits<std::int32_t>::max(), std::nullopt}, {std::numeric_limits<std::int32_t>::min(), std::nullopt},
  };
  for (const auto& [minutes, want] : cases) {
    auto got = devices::offset_from_minutes(minutes);
    ASSERT_EQ(got.has_value(), want.has_value()) << minutes;
    if (got) {
      EXPECT_EQ(*got, *want);
    }
  }
  // The field itself can hold an offset out of range; the error appears only when the offset is
  // asked for, and it quotes the minutes unchanged.
  devices::DeviceProfile p = devices::DeviceProfile::blv_ch4_400();
  p.utc_offset_minutes = -1440;
  EXPECT_EQ(devices::offset(p).error(), "Неверный часовой пояс прибора: -1440 мин.");
  p.utc_offset_minutes = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(devices::offset(p).error(), "Неверный часовой пояс прибора: -2147483648 мин.");
}

// Builds the value behind survey_golden. The title and customer carry quotes, a tab and Cyrillic
// text to exercise escaping, and settings are left alone so that the defaults show up in the file.
store::Survey sample_survey() {
  store::Survey s;
  s.id = "s20240517083005042007";
  s.object_id = "o20240517083005042001";
  s.date = {2024, 5, 17};
  s.title = "Облёт «Север»\t\"2\"";
  s.created = *datetime::parse_rfc3339("2024-05-17T08:30:05.042Z");
  devices::CsvMapping m;
  m.delimiter = U';';
  m.skip_rows = 1;
  m.time_format = "%Y-%m-%d %H:%M:%S";
  m.lat = 1;
  m.lon = 2;
  m.value = 3;
  m.unit = measurement::Unit::LelM;
  m.height = 4;
  s.flights.push_back({"log.csv", "/media/card/log.csv", {"p1", "Прибор", devices::format::Csv{m}, 180}});
  s.photos = {"20240517083000.jpg"};
  s.details.customer = "ООО \"Газ\"";
  return s;
}

// The survey file as the store writes it: two blanks, one member per line, no final line break.
constexpr std::string_view survey_golden = R"({
  "id": "s20240517083005042007",
  "object_id": "o20240517083005042001",
  "date": "2024-05-17",
  "title": "Облёт «Север»\t\"2\"",
  "created": "2024-05-17T08:30:05.042Z",
  "flights": [
    {
      "stored": "log.csv",
      "original": "/media/card/log.csv",
      "profile": {
        "id": "p1",
        "name": "Прибор",
        "format": {
          "kind": "csv",
          "delimiter": ";",
          "skip_rows": 1,
          "time": 0,
          "time_format": "%Y-%m-%d %H:%M:%S",
          "lat": 1,
          "lon": 2,
          "value": 3,
          "unit": "LelM",
          "height": 4,
          "signal": null,
          "range": null,
          "satellites": null,
          "scanning": null
        },
        "utc_offset_minutes": 180
      }
    }
  ],
  "photos": [
    "20240517083000.jpg"
  ],
  "settings": {
    "quality": {
      "min_signal": 200.0,
      "min_satellites": null,
      "max_range": 300.0,
      "min_height": 3.0
    },
    "levels": {
      "elevated": 100.0,
      "high": 1000.0
    },
    "hotspots": {
      "join_distance_m": 15.0,
      "min_points": 2,
      "spike_ratio": 5.0,
      "slant_offset_m": 25.0
    }
  },
  "details": {
    "customer": "ООО \"Газ\"",
    "basis": "",
    "carrier": "",
    "device_serial": "",
    "conditions": "",
    "team": "",
    "conclusion": ""
  }
})";

// Comparing the rewritten text with the same golden string shows that reading loses nothing that
// writing would show, without needing equality on Survey.
TEST(SurveyJson, IndentedLayoutIsByteExact) {
  const store::Survey s = sample_survey();
  EXPECT_EQ(json::to_text(s, Layout::indented), survey_golden);
  auto back = from<store::Survey>(survey_golden);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(json::to_text(*back, Layout::indented), survey_golden);
}

// Only id, object_id, date and created are required. The time 11:30 at +03:00 is written back as
// 08:30 in UTC, without a fraction since there is none.
TEST(SurveyJson, ReadingRules) {
  auto minimal = from<store::Survey>(R"({"id":"s1","object_id":"o1","date":"2024-05-17","created":"2024-05-17T11:30:00+03:00"})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(json::to_text(*minimal),
            R"({"id":"s1","object_id":"o1","date":"2024-05-17","title":"","created":"2024-05-17T08:30:00Z",)"
            R"("flights":[],"photos":[],"settings":)" + json::to_text(settings::AnalysisSettings{}) +
                R"(,"details":{"customer":"","basis":"","carrier":"","device_serial":"","conditions":"","team":"","conclusion":""}})");
  // Each row pairs a text with a fragment that its error must contain. A missing title would give
  // an empty string, but a null one is refused, and February 30 fails because the calendar is
  // checked as well as the digits.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"id":"s1","object_id":"o1","date":"2024-05-17"})", "missing field `created`"},
      {R"({"id":"s1","object_id":"o1","date":"2024-05-17","created":"2024-05-17T08:30:00Z","title":null})", "null"},
      {R"({"id":"s1","id":"s2","object_id":"o1","date":"2024-05-17","created":"2024-05-17T08:30:00Z"})", "duplicate field `id`"},
      {R"({"id":"s1","object_id":"o1","date":"2024-02-30","created":"2024-05-17T08:30:00Z"})", "date"},
      {R"({"id":"s1","object_id":"o1","date":"2024-05-17","created":"2024-05-17T08:30:00Z","flights":[{"stored":"a"}]})", "missing field `profile`"},
  };
  // A flight may lack its original path, which then reads as empty, but not its profile, as the
  // last refused row shows.
  auto no_original = from<store::Survey>(
      R"({"id":"s1","object_id":"o1","date":"2024-05-17","created":"2024-05-17T08:30:00Z",)"
      R"("flights":[{"stored":"a.csv","profile":{"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480}}]})");
  ASSERT_TRUE(no_original) << no_original.error();
  ASSERT_EQ(no_original->flights.size(), 1u);
  EXPECT_EQ(no_original->flights[0].original, "");
  EXPECT_EQ(no_original->flights[0].profile, devices::DeviceProfile::blv_ch4_400());
  for (const auto& [text, part] : refused) {
    auto s = from<store::Survey>(text);
    ASSERT_FALSE(s) << text;
    EXPECT_NE(s.error().find(part), std::string::npos) << s.error();
  }
}

// Microseconds survive the round trip, and the name is required while location, owner and notes
// fall back to empty strings.
TEST(SiteObjectJson, ExtraKeysIgnoredMissingOptionalsEmpty) {
  auto o = from<store::SiteObject>(R"({"id":"o1","name":"Узел \"А\"","created":"2024-05-17T08:30:00.000001Z","future":{"a":1}})");
  ASSERT_TRUE(o);
  EXPECT_EQ(json::to_text(*o),
            R"({"id":"o1","name":"Узел \"А\"","location":"","owner":"","notes":"","created":"2024-05-17T08:30:00.000001Z"})");
  EXPECT_FALSE(from<store::SiteObject>(R"({"id":"o1","created":"2024-05-17T08:30:00Z"})"));
}

// Lines nest as list, line, then pair, and the indented form breaks all three levels while an
// empty list stays as [] on its line.
TEST(TrackJson, StoredFormPutsEachCoordinateOnItsLine) {
  tracks::Track t{"t1", "route", "route.kml", {{{37.0, 55.5}, {37.25, 55.75}}}, {}};
  EXPECT_EQ(json::to_text(t), R"({"id":"t1","name":"route","source":"route.kml","lines":[[[37.0,55.5],[37.25,55.75]]],"points":[]})");
  const std::string indented = json::to_text(t, Layout::indented);
  EXPECT_EQ(indented, "{\n  \"id\": \"t1\",\n  \"name\": \"route\",\n  \"source\": \"route.kml\",\n  \"lines\": [\n    [\n"
                      "      [\n        37.0,\n        55.5\n      ],\n      [\n        37.25,\n        55.75\n      ]\n"
                      "    ]\n  ],\n  \"points\": []\n}");
  auto back = from<tracks::Track>(indented);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->lines, t.lines);
  // Unlike the lists of a survey, points must be present even when empty, and a coordinate holds
  // exactly two numbers, so a triple is refused.
  EXPECT_TRUE(from<tracks::Track>(R"({"id":"t1","name":"r","source":"r","lines":[],"points":[],"later":[1]})"));
  EXPECT_FALSE(from<tracks::Track>(R"({"id":"t1","name":"r","source":"r","lines":[]})"));
  EXPECT_FALSE(from<tracks::Track>(R"({"id":"t1","name":"r","source":"r","lines":[],"points":[[1,2,3]]})"));
}

// swap_axes may be left out and is then false, but null is not a substitute for false, and crs has
// no default.
TEST(TrackOptionsJson, CrsChoices) {
  auto o = from<tracks::TrackOptions>(R"({"crs":{"kind":"auto"}})");
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->swap_axes);
  EXPECT_TRUE(std::holds_alternative<tracks::crs_choice::Auto>(o->crs));
  EXPECT_FALSE(from<tracks::TrackOptions>(R"({"crs":{"kind":"auto"},"swap_axes":null})"));
  EXPECT_FALSE(from<tracks::TrackOptions>(R"({"swap_axes":true})"));

  struct Case {
    std::string_view text;
    bool ok;
    std::optional<std::uint32_t> zone;
  };
  // A missing zone and a null zone both read as empty, while 0 is kept as a real value. Fractions
  // and negatives are refused, the datum is required, and its name is case-sensitive.
  const Case cases[] = {
      {R"({"kind":"gauss_kruger","datum":"sk95"})", true, std::nullopt},
      {R"({"kind":"gauss_kruger","datum":"sk95","zone":null})", true, std::nullopt},
      {R"({"zone":7,"kind":"gauss_kruger","datum":"sk42"})", true, 7},
      {R"({"kind":"gauss_kruger","datum":"gsk2011","zone":0})", true, 0},
      {R"({"kind":"gauss_kruger","datum":"sk42","zone":7.5})", false, {}},
      {R"({"kind":"gauss_kruger","datum":"sk42","zone":-1})", false, {}},
      {R"({"kind":"gauss_kruger","datum":"SK42"})", false, {}},
      {R"({"kind":"gauss_kruger"})", false, {}},
  };
  for (const auto& c : cases) {
    auto crs = from<tracks::CrsChoice>(c.text);
    ASSERT_EQ(crs.has_value(), c.ok) << c.text;
    if (crs) {
      EXPECT_EQ(std::get<tracks::crs_choice::GaussKruger>(*crs).zone, c.zone) << c.text;
    }
  }
  // A key that belongs to another kind is ignored, so a leftover zone does not spoil a wgs84
  // choice.
  auto wgs = from<tracks::CrsChoice>(R"({"kind":"wgs84","zone":5})");
  ASSERT_TRUE(wgs);
  EXPECT_TRUE(std::holds_alternative<tracks::crs_choice::Wgs84>(*wgs));
  auto proj = from<tracks::CrsChoice>(R"({"kind":"proj","definition":"+proj=longlat"})");
  ASSERT_TRUE(proj);
  EXPECT_EQ(std::get<tracks::crs_choice::Proj>(*proj).definition, "+proj=longlat");
  auto missing = from<tracks::CrsChoice>(R"({"kind":"proj"})");
  ASSERT_FALSE(missing);
  // The whole message is compared, so the tagged reader must pass the field error through without
  // adding a prefix.
  EXPECT_EQ(missing.error(), "missing field `definition`");
  EXPECT_FALSE(from<tracks::CrsChoice>(R"({"kind":"Auto"})"));
  EXPECT_EQ(tracks::TrackError::io("нет доступа").text, "Файл не читается: нет доступа");
}

}  // namespace
}  // namespace olvix
