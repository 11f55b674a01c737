/*
 * Builds flights in memory, summarises them and compares the result either as whole JSON text or
 * field by field. Readings start from one helper whose values pass the default quality limits, and
 * a case then changes single fields to make a reading fail for a chosen reason. The distance is
 * worked out a second time here, so the expected value does not come from the code under test. No
 * files are involved.
 */
#include "olvix/core/summary.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include <gtest/gtest.h>

namespace olvix::summary {
namespace {

using measurement::Measurement;
using measurement::Unit;

// The second sets both the sequence number and the time, so a test can store readings out of time
// order by the order in which it lists them.
Measurement reading(std::int64_t second, double lat, double lon, double value) {
  Measurement m;
  m.seq = static_cast<std::uint64_t>(second);
  m.time = {1714557600 + second, 0};  // 2024-05-01T10:00:00Z + second
  m.lat = lat;
  m.lon = lon;
  m.value = value;
  m.height = 40.0;
  m.signal = 900.0;
  m.range = 42.0;
  return m;
}

// Two readings are valid and four fail, each for a different reason. Stored order is 5, 2, 9, 7,
// 8, 6 seconds, so the start (2) and end (9) must come from the times and not from the first and
// last entries. Only a and b set scanning, one true and one false, hence a share of 0.5. The
// greatest height, 61.5, comes from c although c fails.
devices::Flight fixture() {
  devices::Flight f;
  f.file_name = "flight_01.log";
  f.device = "BLV BL-CH4 400";
  auto a = reading(5, 55.75, 37.6, 120.0);
  a.scanning = true;
  auto b = reading(2, 55.7501, 37.6, 2.0);  // stored after a but earlier in time
  b.unit = Unit::LelM;                      // 1000 ppm·m
  b.scanning = false;
  auto c = reading(9, 55.7501, 37.6002, 5000.0);
  c.range = 0.0;  // no_reflection: its concentration is not the peak
  c.height = 61.5;
  auto d = reading(7, 55.7502, 37.6002, 10.0);
  d.signal = 10.0;  // weak
  auto e = reading(8, 55.7502, 37.6003, 10.0);
  e.height = 1.0;  // on_ground
  auto g = reading(6, 55.7502, 37.6003, 10.0);
  g.range = 900.0;  // too_far
  f.measurements = {a, b, c, d, e, g};
  return f;
}

double track(const devices::Flight& f) {
  double sum = 0;
  for (std::size_t i = 1; i < f.measurements.size(); ++i) {
    const auto& p = f.measurements[i - 1];
    const auto& q = f.measurements[i];
    const double k = 0.017453292519943295;
    const double a = std::sin((q.lat * k - p.lat * k) * 0.5);
    const double b = std::sin((q.lon * k - p.lon * k) * 0.5);
    sum += 12742017.6 * std::asin(std::sqrt(a * a + std::cos(p.lat * k) * std::cos(q.lat * k) * (b * b)));
  }
  return sum;
}

TEST(Summarize, FixtureFlightWritesWholeJson) {
  const auto flight = fixture();
  const auto s = summarize(flight, settings::QualitySettings{});
  EXPECT_EQ(s.track_m, track(flight));
  EXPECT_GT(s.track_m, 30.0);
  const std::string want =
      R"({"file_name":"flight_01.log","device":"BLV BL-CH4 400","started":"2024-05-01T10:00:02Z",)"
      R"("ended":"2024-05-01T10:00:09Z","records":6,"valid":2,"weak_signal":1,"no_reflection":1,)"
      R"("too_far":1,"poor_fix":0,"on_ground":1,"max_ppm_m":1000.0,"track_m":)" +
      json::number_text(s.track_m) + R"(,"max_height":61.5,"scanning_share":0.5})";
  EXPECT_EQ(json::to_text(s), want);
}

// With no readings, times, maxima and the share are null, while the counts and the distance are
// zero.
TEST(Summarize, EmptyFlight) {
  devices::Flight f;
  f.file_name = "x.log";
  f.device = "d";
  EXPECT_EQ(json::to_text(summarize(f, {})),
            R"({"file_name":"x.log","device":"d","started":null,"ended":null,"records":0,"valid":0,)"
            R"("weak_signal":0,"no_reflection":0,"too_far":0,"poor_fix":0,"on_ground":0,)"
            R"("max_ppm_m":null,"track_m":0.0,"max_height":null,"scanning_share":null})");
}

struct EdgeCase {
  std::string_view name;
  std::vector<Measurement> readings;
  std::optional<double> max_ppm_m, max_height, scanning_share;
  double track_m;
};

// A failing reading gives no maximum concentration but still counts for the height, so two of them
// give no peak and a height of 12.
TEST(Summarize, EdgeCases) {
  auto one = reading(0, 55.0, 37.0, 50.0);
  auto failing = reading(0, 55.0, 37.0, 50.0);
  failing.signal = 1.0;
  failing.height = 12.0;
  auto nan_value = reading(0, 55.0, 37.0, std::numeric_limits<double>::quiet_NaN());
  auto no_height = reading(0, 55.0, 37.0, 70.0);
  no_height.height.reset();
  const EdgeCase cases[] = {
      {"one reading", {one}, 50.0, 40.0, std::nullopt, 0.0},
      {"every reading fails", {failing, failing}, std::nullopt, 12.0, std::nullopt, 0.0},
      {"NaN value ignored by the maximum", {one, nan_value}, 50.0, 40.0, std::nullopt, 0.0},
      {"height absent is left out", {no_height}, 70.0, std::nullopt, std::nullopt, 0.0},
  };
  for (const auto& c : cases) {
    devices::Flight f;
    f.measurements = c.readings;
    const auto s = summarize(f, {});
    EXPECT_EQ(s.max_ppm_m, c.max_ppm_m) << c.name;
    EXPECT_EQ(s.max_height, c.max_height) << c.name;
    EXPECT_EQ(s.scanning_share, c.scanning_share) << c.name;
    EXPECT_EQ(s.track_m, c.track_m) << c.name;
    // Each reading falls into exactly one class, so the classes must add up to the number of
    // records.
    EXPECT_EQ(s.valid + s.weak_signal + s.no_reflection + s.too_far + s.poor_fix + s.on_ground, s.records) << c.name;
    if (!c.readings.empty()) {
      EXPECT_EQ(s.started, s.ended) << c.name;
    }
  }
}

// Two readings one second apart and about 111 km from each other: the distance has no cut-off for
// implausible steps.
TEST(Summarize, JumpsCountInFull) {
  devices::Flight f;
  f.measurements = {reading(0, 0.0, 0.0, 1.0), reading(1, 0.0, 1.0, 1.0)};
  // One degree of longitude at the equator on a sphere of radius 6371008.8 m.
  EXPECT_NEAR(summarize(f, {}).track_m, 6371008.8 * 0.017453292519943295, 1e-6);
}

}  // namespace
}  // namespace olvix::summary
