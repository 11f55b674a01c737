#include "olvix/core/analysis.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <random>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fast_number.hpp"
#include "olvix/core/store/flight_cache.hpp"
#include "support/temp_dir.hpp"

namespace olvix::analysis {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

datetime::Instant fixed_now() { return {1714600000, 0}; }
std::atomic<std::uint32_t> counter{0};

// The BLV export's header; times are the device's local time, UTC+8.
constexpr std::string_view blv_header = "time,longitude,latitude,data,num,gps,height,light,distance,rotation\n";

// First flight: a leak of two readings 10 m apart, background around it, a slant beam
// (h 30, r 50: offset 40) strong enough to be a ring that passes the leak, a weak shallow one
// (h 30, r 45: offset 33.5), a steep one that is not slant (h 40, r 45) and a reading too far
// for the quality rule (r 400, slant as well).
constexpr std::string_view flight_a =
    "24-05-01 18:00:00,37.6000,55.7500,20,1,12,30,900,31,1\n"
    "24-05-01 18:00:01,37.6001,55.7500,300,2,12,30,900,31,1\n"
    "24-05-01 18:00:02,37.6002,55.7500,250,3,12,30,900,31,0\n"
    "24-05-01 18:00:03,37.6003,55.7500,30,4,12,30,900,31,0\n"
    "24-05-01 18:00:04,37.6004,55.7501,400,5,12,30,900,50,\n"
    "24-05-01 18:00:05,37.6005,55.7502,10,6,12,30,900,45,1\n"
    "24-05-01 18:00:06,37.6006,55.7503,10,7,12,40,900,45,1\n"
    "24-05-01 18:00:07,37.6007,55.7504,10,8,12,30,900,400,1\n";
// Second flight an hour later, further north-east: a lone reading of 900 stays a spike, and a
// slant beam seen from one place only (h 30, r 80) becomes a beam ring.
constexpr std::string_view flight_b =
    "24-05-01 19:00:00,37.6100,55.7600,20,1,12,30,900,31,1\n"
    "24-05-01 19:00:01,37.6101,55.7600,25,2,12,30,900,31,1\n"
    "24-05-01 19:00:02,37.6102,55.7600,900,3,12,30,900,31,1\n"
    "24-05-01 19:00:03,37.6103,55.7600,500,4,12,30,900,80,1\n";

struct Fixture {
  TempDir dir;
  store::Store store = *store::Store::open(dir / "store", {&fixed_now, &counter});
  store::SiteObject site = *store.create_object("Газопровод");
  store::Survey survey = *store.create_survey(site.id, {2024, 5, 1}, "", {});

  void add_log(std::string_view name, std::string_view rows) {
    write_file(dir / "card" / name, std::string(blv_header) + std::string(rows));
    ASSERT_TRUE(store.add_flight(survey, dir / "card" / name, devices::DeviceProfile::blv_ch4_400()));
  }
  void add_photo(std::string_view name) {
    write_file(dir / "card" / name, "jpeg");
    ASSERT_TRUE(store.add_photo(survey, dir / "card" / name));
  }
};

// Replaces every "{photos}" with the survey's photos folder as JSON string content.
std::string with_photos_dir(std::string text, const fs::path& photos) {
  std::string quoted;
  json::append_string(quoted, photos.string());
  const std::string folder = quoted.substr(1, quoted.size() - 2);
  for (auto at = text.find("{photos}"); at != std::string::npos; at = text.find("{photos}", at + folder.size()))
    text.replace(at, 8, folder);
  return text;
}

TEST(Analyze, WholeSurveyMatchesGoldenJson) {
  counter = 0;
  Fixture f;
  f.add_log("a.csv", flight_a);
  f.add_log("b.csv", flight_b);
  f.add_log("gone.csv", flight_b);
  fs::remove(*f.store.survey_dir(f.site.id, f.survey.id) / "raw" / f.survey.flights.back().stored);
  tracks::Track route;
  route.name = "pipe";
  route.source = "pipe.kml";
  route.lines = {{{37.6000, 55.7499}, {37.6010, 55.7499}}};
  ASSERT_TRUE(f.store.add_track(f.site.id, route));
  f.add_photo("IMG_20240501180001.jpg");  // during the first flight
  f.add_photo("IMG_20240501183000.jpg");  // between the flights: unplaced
  f.add_photo("notime.jpg");              // no time in the name: counted nowhere
  ASSERT_TRUE(f.store.save_survey(f.survey));

  const auto result = analyze(f.store, f.survey);
  ASSERT_TRUE(result) << result.error().text;
  const std::string golden =
      R"({"flights":[{"stored":"a.csv","summary":{"file_name":"a.csv","device":"BLV BL-CH4 400","started":"2024-05-01T10:00:00Z",)"
      R"("ended":"2024-05-01T10:00:07Z","records":8,"valid":7,"weak_signal":0,"no_reflection":0,"too_far":1,)"
      R"("poor_fix":0,"on_ground":0,"max_ppm_m":400.0,"track_m":69.8126875966274,"max_height":40.0,"scanning_share":0.7142857142857143},)"
      R"("warnings":[],"points":[{"seq":1,"t":1714557600000,"lat":55.75,"lon":37.6,"h":30.0,"v":20.0,"s":900.0,)"
      R"("r":31.0,"q":"ok","sc":true},{"seq":2,"t":1714557601000,"lat":55.75,"lon":37.6001,"h":30.0,"v":300.0,)"
      R"("s":900.0,"r":31.0,"q":"ok","sc":true},{"seq":3,"t":1714557602000,"lat":55.75,"lon":37.6002,"h":30.0,)"
      R"("v":250.0,"s":900.0,"r":31.0,"q":"ok","sc":false},{"seq":4,"t":1714557603000,"lat":55.75,"lon":37.6003,)"
      R"("h":30.0,"v":30.0,"s":900.0,"r":31.0,"q":"ok","sc":false},{"seq":5,"t":1714557604000,"lat":55.7501,)"
      R"("lon":37.6004,"h":30.0,"v":400.0,"s":900.0,"r":50.0,"q":"ok","sc":null,"o":40.0},{"seq":6,"t":1714557605000,)"
      R"("lat":55.7502,"lon":37.6005,"h":30.0,"v":10.0,"s":900.0,"r":45.0,"q":"ok","sc":true,"o":33.5},{"seq":7,)"
      R"("t":1714557606000,"lat":55.7503,"lon":37.6006,"h":40.0,"v":10.0,"s":900.0,"r":45.0,"q":"ok","sc":true},)"
      R"({"seq":8,"t":1714557607000,"lat":55.7504,"lon":37.6007,"h":30.0,"v":10.0,"s":900.0,"r":400.0,"q":"too_far",)"
      R"("sc":true,"o":398.9}]},{"stored":"b.csv","summary":{"file_name":"b.csv","device":"BLV BL-CH4 400",)"
      R"("started":"2024-05-01T11:00:00Z","ended":"2024-05-01T11:00:03Z","records":4,"valid":4,"weak_signal":0,)"
      R"("no_reflection":0,"too_far":0,"poor_fix":0,"on_ground":0,"max_ppm_m":900.0,"track_m":18.769528903103634,)"
      R"("max_height":30.0,"scanning_share":1.0},"warnings":[],"points":[{"seq":1,"t":1714561200000,"lat":55.76,)"
      R"("lon":37.61,"h":30.0,"v":20.0,"s":900.0,"r":31.0,"q":"ok","sc":true},{"seq":2,"t":1714561201000,)"
      R"("lat":55.76,"lon":37.6101,"h":30.0,"v":25.0,"s":900.0,"r":31.0,"q":"ok","sc":true},{"seq":3,"t":1714561202000,)"
      R"("lat":55.76,"lon":37.6102,"h":30.0,"v":900.0,"s":900.0,"r":31.0,"q":"ok","sc":true},{"seq":4,"t":1714561203000,)"
      R"("lat":55.76,"lon":37.6103,"h":30.0,"v":500.0,"s":900.0,"r":80.0,"q":"ok","sc":true,"o":74.2}]},)"
      R"({"stored":"gone.csv","summary":{"file_name":"gone.csv","device":"BLV BL-CH4 400","started":null,)"
      R"("ended":null,"records":0,"valid":0,"weak_signal":0,"no_reflection":0,"too_far":0,"poor_fix":0,"on_ground":0,)"
      R"("max_ppm_m":null,"track_m":0.0,"max_height":null,"scanning_share":null},"warnings":["Файл не читается: Не удалось прочитать файл: No such file or directory"],)"
      R"("points":[]}],"search":{"hotspots":[{"number":1,"lat":55.75,"lon":37.6001,"peak_ppm_m":300.0,"peak_time":"2024-05-01T10:00:01Z",)"
      R"("peak_flight":0,"peak_seq":2,"mean_ppm_m":275.0,"points":2,"first_time":"2024-05-01T10:00:01Z",)"
      R"("last_time":"2024-05-01T10:00:02Z","extent_m":6.25811390954893,"uncertainty_m":7.810249675906654,)"
      R"("level":"elevated","track_distance_m":11.119500000369129,"located":"nadir","slant_points":1,"views":1}],)"
      R"("spikes":[{"flight":1,"seq":3,"ppm_m":900.0,"lat":55.76,"lon":37.6102,"time":"2024-05-01T11:00:02Z"}],)"
      R"("rings":[{"flight":1,"seq":4,"time":"2024-05-01T11:00:03Z","lat":55.76,"lon":37.6103,"radius_m":74.16198487095663,)"
      R"("peak_ppm_m":500.0,"points":1,"level":"elevated"}]},"photos":[{"file_name":"IMG_20240501180001.jpg",)"
      R"("path":"{photos}/IMG_20240501180001.jpg","time":"2024-05-01T10:00:01Z","flight":0,"seq":2,"lat":55.75,)"
      R"("lon":37.6001}],"photos_unplaced":1,"tracks":[{"id":"t20240501214640000002","name":"pipe","source":"pipe.kml",)"
      R"("lines":[[[37.6,55.7499],[37.601,55.7499]]],"points":[]}],"bounds":[37.6,55.75,37.6103,55.76]})";
  EXPECT_EQ(to_json(*result), with_photos_dir(golden, *f.store.photos_dir(f.survey)));
  // The answer's hand-written point path and the record writers give the same text.
  EXPECT_EQ(to_json(*result), json::to_text(*result));
}

TEST(Analyze, SurveyWithoutFlights) {
  Fixture f;
  f.add_photo("IMG_20240501180001.jpg");
  ASSERT_TRUE(f.store.save_survey(f.survey));
  const auto result = analyze(f.store, f.survey);
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(to_json(*result),
            R"({"flights":[],"search":{"hotspots":[],"spikes":[],"rings":[]},"photos":[],"photos_unplaced":1,)"
            R"("tracks":[],"bounds":null})");
}

TEST(Analyze, SiteWithoutRoutesLeavesDistancesNull) {
  Fixture f;
  f.add_log("a.csv", flight_a);
  const auto result = analyze(f.store, f.survey);
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_EQ(result->search.hotspots.size(), 1u);
  EXPECT_EQ(result->search.hotspots[0].track_distance_m, std::nullopt);
  EXPECT_TRUE(result->tracks.empty());
}

TEST(Analyze, DamagedRouteFailsTheAnalysis) {
  Fixture f;
  f.add_log("a.csv", flight_a);
  write_file(*f.store.object_dir(f.site.id) / "tracks" / "t1.json", "{not json");
  const auto result = analyze(f.store, f.survey);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, store::StoreError::Kind::corrupt);
}

TEST(Analyze, PointsCutTimesToMillisecondsAndConvertUnits) {
  Fixture f;
  devices::CsvMapping mapping;
  mapping.delimiter = U';';
  mapping.time = 0;
  mapping.time_format = "%Y-%m-%d %H:%M:%S%.f";
  mapping.lat = 1;
  mapping.lon = 2;
  mapping.value = 3;
  mapping.unit = measurement::Unit::LelM;
  const devices::DeviceProfile profile{"csv-1", "ДЛС", devices::format::Csv{mapping}, 0};
  write_file(f.dir / "card/lel.csv",
             "2024-05-01 10:00:00.999999999;55.8;37.1;0.3\n"
             "2024-05-01 10:00:01;55.6;37.3;0.2\n");
  ASSERT_TRUE(f.store.add_flight(f.survey, f.dir / "card/lel.csv", profile));
  const auto result = analyze(f.store, f.survey);
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_EQ(result->flights.size(), 1u);
  const auto& points = result->flights[0].points;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].t, 1714557600999);
  EXPECT_EQ(points[1].t, 1714557601000);
  EXPECT_EQ(points[0].v, 150.0);
  EXPECT_EQ(points[1].v, 100.0);
  EXPECT_EQ(result->bounds, (std::array<double, 4>{37.1, 55.6, 37.3, 55.8}));
  EXPECT_EQ(json::to_text(points[0]),
            R"({"seq":1,"t":1714557600999,"lat":55.8,"lon":37.1,"h":null,"v":150.0,"s":null,"r":null,"q":"ok","sc":null})");
}

// The analysis with nothing cached: the process's cache emptied and switched off meanwhile.
std::string uncached_answer(const store::Store& store, const store::Survey& survey) {
  auto& cache = store::flight_cache();
  cache.clear();
  cache.set_capacity(0);
  const auto result = analyze(store, survey);
  cache.set_capacity(store::FlightCache::default_capacity_bytes);
  return result ? to_json(*result) : "error: " + result.error().text;
}

std::string answer(const store::Store& store, const store::Survey& survey) {
  const auto result = analyze(store, survey);
  return result ? to_json(*result) : "error: " + result.error().text;
}

TEST(AnalyzeCache, CachedAndUncachedAnalysesGiveTheSameBytes) {
  Fixture f;
  f.add_log("a.csv", flight_a);
  f.add_log("b.csv", flight_b);
  f.add_log("gone.csv", flight_b);
  fs::remove(*f.store.survey_dir(f.site.id, f.survey.id) / "raw" / f.survey.flights.back().stored);
  f.add_photo("IMG_20240501180001.jpg");
  ASSERT_TRUE(f.store.save_survey(f.survey));

  const std::string uncached = uncached_answer(f.store, f.survey);
  EXPECT_EQ(store::flight_cache().size(), 0u);
  EXPECT_EQ(answer(f.store, f.survey), uncached);
  // The two readable logs are kept; the missing one never is.
  EXPECT_EQ(store::flight_cache().size(), 2u);
  EXPECT_EQ(answer(f.store, f.survey), uncached);
  EXPECT_EQ(answer(f.store, f.survey), uncached);
  EXPECT_EQ(store::flight_cache().size(), 2u);
}

TEST(AnalyzeCache, TouchingALogReadsItAgain) {
  Fixture f;
  f.add_log("a.csv", flight_a);
  f.add_log("b.csv", flight_b);
  const fs::path raw = *f.store.survey_dir(f.site.id, f.survey.id) / "raw";
  const std::string before = answer(f.store, f.survey);
  ASSERT_EQ(answer(f.store, f.survey), before);

  // The same size, and the old modification time put back: the change time still tells.
  std::string changed = std::string(blv_header) + std::string(flight_b);
  changed.replace(changed.find(",900,3,"), 7, ",800,3,");
  const fs::path log = raw / f.survey.flights[1].stored;
  struct stat old {};
  ASSERT_EQ(::stat(log.c_str(), &old), 0);
  write_file(log, changed);
  const timespec times[2] = {old.st_atim, old.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), times, 0), 0);

  const std::string after = answer(f.store, f.survey);
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("\"ppm_m\":800.0"), std::string::npos);
  EXPECT_EQ(after, uncached_answer(f.store, f.survey));

  // A log replaced by another file under the same name, and a changed profile snapshot.
  fs::remove(log);
  write_file(log, std::string(blv_header) + std::string(flight_b));
  EXPECT_EQ(answer(f.store, f.survey), uncached_answer(f.store, f.survey));
  f.survey.flights[0].profile.utc_offset_minutes = 0;
  const std::string shifted = answer(f.store, f.survey);
  EXPECT_NE(shifted, before);
  EXPECT_EQ(shifted, uncached_answer(f.store, f.survey));
}

TEST(AnalyzeCache, ConcurrentAnalysesAgree) {
  Fixture f;
  f.add_log("a.csv", flight_a);
  f.add_log("b.csv", flight_b);
  const std::string want = uncached_answer(f.store, f.survey);
  std::vector<std::string> got(8);
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < got.size(); ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          std::string text = answer(f.store, f.survey);
          if (text != want) {
            got[t] = std::move(text);
            return;
          }
        }
        got[t] = want;
      });
  }
  for (const std::string& text : got) EXPECT_EQ(text, want);
}

// A large answer is written in slices side by side; the text is the record writers' own.
TEST(AnswerJson, SlicedPointsEqualTheWritersText) {
  SurveyAnalysis analysis;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  for (int flight = 0; flight < 3; ++flight) {
    FlightView view;
    view.stored = "flight" + std::to_string(flight) + ".csv";
    const std::size_t points = flight == 1 ? 0 : 100'000 + 12'345 * static_cast<std::size_t>(flight);
    for (std::size_t k = 0; k < points; ++k) {
      Point p;
      p.seq = k + 1;
      p.t = 1714557600000 + static_cast<std::int64_t>(k) * 18;
      p.lat = 55.75 + coordinate(rng) / 100;
      p.lon = 37.6 + coordinate(rng) / 100;
      if (k % 3 != 0) p.h = 30 + coordinate(rng);
      p.v = 5 + 50 * (coordinate(rng) + 1);
      if (k % 5 != 0) p.s = 900;
      p.r = 31.5;
      p.q = k % 7 == 0 ? quality::Quality::too_far : quality::Quality::ok;
      if (k % 2 == 0) p.sc = k % 4 == 0;
      if (k % 11 == 0) p.o = 12.5;
      view.points.push_back(p);
    }
    analysis.flights.push_back(std::move(view));
  }
  EXPECT_EQ(to_json(analysis), json::to_text(analysis));
}

TEST(AnswerNumbers, FastTextEqualsTheWritersText) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<int> digits(0, 12);
  auto check = [](double v) {
    std::string fast, plain;
    detail::append_number_fast(fast, v);
    json::append_number(plain, v);
    ASSERT_EQ(fast, plain) << std::bit_cast<std::uint64_t>(v);
  };
  for (double v : {0.0, -0.0, 1e-3, 0.001, 0.1 + 0.2, 1e9, 999999999.9999999, 2.5, -37.6, 55.7512345, 1e-5, 0.30000000000000004,
                   9007199254740993.0, 1e15, 999999999999999.9, 99999999999999.98, 0.0009999999999999998, 0.01, 0.1,
                   123456789012345.0, 0.00123456789012345, std::numeric_limits<double>::infinity(), std::nan("")})
    check(v);
  for (int i = 0; i < 1'000'000; ++i) {
    // Short decimals of every length and magnitude, as logs hold them.
    const int k = digits(rng);
    const auto mantissa = static_cast<double>(rng() % 10'000'000'000ull);
    check((i % 2 ? -1 : 1) * mantissa / std::pow(10.0, k));
    // 15 to 17 significant digits, where a rounded decimal may or may not read back.
    const auto long_mantissa = static_cast<double>(100'000'000'000'000ull + rng() % 99'900'000'000'000'000ull);
    check(long_mantissa / std::pow(10.0, digits(rng) + 5));
    // Arbitrary doubles in and around the fast range.
    check(std::bit_cast<double>((rng() & 0x000F'FFFF'FFFF'FFFFull) | ((0x3F0ull + rng() % 0x60) << 52)));
  }
}

}  // namespace
}  // namespace olvix::analysis
