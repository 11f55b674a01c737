/*
 * Runs find() on synthetic readings placed in metres around one base point, and checks the
 * hotspots, spikes and rings it returns. Small builders make nadir, slant and rejected readings,
 * wrap them in a single flight and adjust the default settings. A case table covers counts and
 * details, and separate tests cover the slant boundaries, the joining of slant readings to
 * hotspots, the order of equal peaks and the JSON text.
 */
#include "olvix/core/hotspots.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace olvix::hotspots {
namespace {

using measurement::Measurement;

constexpr double lat0 = 55.75, lon0 = 37.6;
// A degree of longitude shrinks by this factor: at 55.75° it is about 0.563, so one degree east is
// roughly 62.6 km against 111.2 km north.
const double cos0 = std::cos(lat0 * 0.017453292519943295);

// A good nadir reading `east` and `north` metres from the base point.
Measurement at(double east, double north, double ppm, double height = 30, double range = 31) {
  // The counter is shared by all tests in the process, so absolute numbers depend on what ran
  // before; compare them only with each other. Braced lists evaluate left to right, so readings
  // listed later get a higher seq and a time one second later.
  static std::uint64_t seq = 0;
  Measurement m;
  m.seq = ++seq;
  m.time = {1714557600 + static_cast<std::int64_t>(seq), 0};
  m.lat = lat0 + north / 111195.0;
  m.lon = lon0 + east / (111195.0 * cos0);
  m.value = ppm;
  m.height = height;
  m.range = range;
  m.signal = 800;
  return m;
}
// A slant reading from the drone at (east, north) whose beam meets the ground `offset` away.
Measurement slant(double east, double north, double offset, double ppm, double height = 30) {
  // Height and offset are the legs of a right triangle and the range is its hypotenuse: offset 40
  // at height 30 gives range 50. The reading keeps the drone's position, so only the distance to
  // the ground point is known, not its direction.
  return at(east, north, ppm, height, std::sqrt(offset * offset + height * height));
}
// Uses up a seq like any other reading, so it sits between its neighbours in the log.
Measurement rejected(double ppm) {
  auto m = at(0, 0, ppm);
  m.signal = 1;  // weak_signal
  return m;
}

std::vector<devices::Flight> one_flight(std::vector<Measurement> readings) {
  std::vector<devices::Flight> flights(1);
  flights[0].measurements = std::move(readings);
  return flights;
}

settings::AnalysisSettings defaults(std::function<void(settings::HotspotSettings&)> change = {}) {
  settings::AnalysisSettings s;
  // An empty std::function throws when called, so the default argument has to be skipped here.
  if (change) change(s.hotspots);
  return s;
}

struct Counts {
  std::size_t hotspots, spikes, rings;
};

struct SearchCase {
  std::string_view name;
  std::vector<Measurement> readings;
  settings::AnalysisSettings settings;
  Counts want;
  // May be empty. It indexes the result vectors directly, which relies on the loop below calling
  // it only after the counts have matched.
  std::function<void(const HotspotSearch&)> check = {};
};

TEST(HotspotsFind, MatchesCaseTable) {
  // Ratio 0 switches off the comparison with neighbours only; a lone reading can still end as a
  // spike because its cluster has too few points.
  auto no_spikes = defaults([](auto& h) { h.spike_ratio = 0; });
  // Every cluster becomes a hotspot, so that spikes come from the spike test alone.
  auto singles = defaults([](auto& h) { h.min_points = 0; });
  // The spike rows follow one threshold: five times the larger of the elevated level, 100, and the
  // strongest neighbour, to be exceeded strictly. With neighbours of at most 100 the limit is 500,
  // so 600 is a spike and 500 is not; a neighbour of 200 raises it to 1000, so 999 stays. The 90 m
  // spacing keeps those readings in separate clusters, which makes the counts depend on the spike
  // test alone.
  const SearchCase cases[] = {
      {"no reading", {}, defaults(), {0, 0, 0}},
      {"below elevated is skipped", {at(0, 0, 99), at(5, 0, 99)}, defaults(), {0, 0, 0}},
      {"exactly elevated is a candidate", {at(0, 0, 100), at(5, 0, 100)}, defaults(), {1, 0, 0}},
      {"600 over neighbours of 100 is a spike",
       {at(0, 0, 100), at(90, 0, 50), at(180, 0, 600), at(270, 0, 100), at(360, 0, 10)}, singles, {2, 1, 0},
       [](const HotspotSearch& r) { EXPECT_EQ(r.spikes[0].ppm_m, 600.0); }},
      {"500 over 100 is no spike (equality)",
       {at(0, 0, 20), at(90, 0, 50), at(180, 0, 500), at(270, 0, 100), at(360, 0, 10)}, singles, {2, 0, 0},
       [](const HotspotSearch& r) { EXPECT_EQ(r.hotspots[0].peak_ppm_m, 500.0); }},
      {"a neighbour of 200 lifts the threshold to 1000",
       {at(0, 0, 20), at(90, 0, 200), at(180, 0, 999), at(270, 0, 100), at(360, 0, 10)}, singles, {3, 0, 0}},
      {"one ok reading is tested against elevated alone", {at(0, 0, 501)}, singles, {0, 1, 0}},
      {"one ok reading at 500 is no spike", {at(0, 0, 500)}, singles, {1, 0, 0}},
      {"rejected readings are not neighbours",
       {at(0, 0, 20), rejected(5000), at(180, 0, 600), rejected(5000), at(360, 0, 10)}, singles, {0, 1, 0},
       [](const HotspotSearch& r) { EXPECT_EQ(r.spikes[0].ppm_m, 600.0); }},
      {"spike_ratio 0: no spikes from stage 1", {at(0, 0, 20), at(1, 0, 5000), at(2, 0, 20)}, no_spikes, {0, 1, 0}},
      {"10 m apart with join 15: one hotspot of two", {at(0, 0, 300), at(10, 0, 200)}, defaults(), {1, 0, 0},
       [](const HotspotSearch& r) {
         EXPECT_EQ(r.hotspots[0].points, 2u);
         EXPECT_EQ(r.hotspots[0].peak_ppm_m, 300.0);
         EXPECT_EQ(r.hotspots[0].mean_ppm_m, 250.0);
         // The positions are built with a rounded metres-per-degree factor, so the distance needs
         // a tolerance.
         EXPECT_NEAR(r.hotspots[0].extent_m, 10.0, 0.05);
         EXPECT_EQ(r.hotspots[0].located, Located::nadir);
       }},
      {"20 m apart: two spikes", {at(0, 0, 300), at(20, 0, 200)}, defaults(), {0, 2, 0}},
      {"min_points 0 acts as 1", {at(0, 0, 300), at(40, 0, 200)}, defaults([](auto& h) { h.min_points = 0; }), {2, 0, 0}},
      {"min_points 3: a pair gives its stronger reading as a spike", {at(0, 0, 300), at(10, 0, 200)},
       defaults([](auto& h) { h.min_points = 3; }), {0, 1, 0},
       [](const HotspotSearch& r) { EXPECT_EQ(r.spikes[0].ppm_m, 300.0); }},
      {"peak without height, range 20: uncertainty 20",
       {[] { auto m = at(0, 0, 300); m.height.reset(); m.range = 20; return m; }(), at(5, 0, 200)}, defaults(), {1, 0, 0},
       [](const HotspotSearch& r) { EXPECT_EQ(r.hotspots[0].uncertainty_m, 20.0); }},
      {"peak without range: uncertainty null",
       {[] { auto m = at(0, 0, 300); m.range.reset(); return m; }(), at(5, 0, 200)}, defaults(), {1, 0, 0},
       [](const HotspotSearch& r) { EXPECT_EQ(r.hotspots[0].uncertainty_m, std::nullopt); }},
      {"three views of one source: a beam hotspot",
       {slant(60, 0, 60, 400), slant(-40, 40, 56.57, 300), slant(0, -70, 70, 350)}, no_spikes, {1, 0, 0},
       [](const HotspotSearch& r) {
         // The drone stands 60, 56.57 and 70 m from the base point, and each offset equals that
         // distance, so the three ground circles cross there. The hotspot must land on that
         // crossing, although no reading was taken at it.
         const auto& h = r.hotspots[0];
         EXPECT_EQ(h.located, Located::beams);
         EXPECT_EQ(h.points, 3u);
         EXPECT_EQ(h.slant_points, 3u);
         EXPECT_EQ(h.views, 3u);
         EXPECT_EQ(h.extent_m, 0.0);
         EXPECT_GE(*h.uncertainty_m, 5.0);
         EXPECT_EQ(h.peak_ppm_m, 400.0);
         // Turns degrees back into metres with the same factors as at(), allowing 1 m of error.
         EXPECT_NEAR((h.lat - lat0) * 111195.0, 0.0, 1.0);
         EXPECT_NEAR((h.lon - lon0) * 111195.0 * cos0, 0.0, 1.0);
       }},
      {"one drone position: a beam ring with the median radius",
       {slant(0, 0, 10 + 30, 400), slant(1, 0, 12 + 30, 300), slant(0, 1, 14 + 30, 350), slant(1, 1, 30 + 30, 200)},
       defaults([](auto& h) { h.spike_ratio = 0; h.join_distance_m = 25; }), {0, 0, 1},
       [](const HotspotSearch& r) {
         EXPECT_EQ(r.rings[0].points, 4u);
         // The offsets are 40, 42, 44 and 60. For an even count the upper middle value is
         // expected, 44, not the average of the middle pair, 43; the mean would be 46.5.
         EXPECT_NEAR(r.rings[0].radius_m, 44.0, 1e-9);
         EXPECT_EQ(r.rings[0].peak_ppm_m, 400.0);
       }},
      {"a NaN position as seed still ends the clustering",
       {[] { auto m = at(0, 0, 900); m.lat = std::numeric_limits<double>::quiet_NaN(); return m; }(), at(0, 0, 300),
        at(5, 0, 200)},
       no_spikes, {1, 1, 0}},
      {"a negative join distance still ends the ring loop",
       {slant(0, 0, 40, 400), slant(1, 0, 42, 300)}, defaults([](auto& h) { h.spike_ratio = 0; h.join_distance_m = -20; }),
       {0, 0, 2}},
  };
  // Merely finishing is part of the test for the last two rows. A NaN distance fails any `<=`
  // comparison, and a distance of 0 is not within -20, so a loop that waits for a seed to join its
  // own cluster would never end.
  for (const auto& c : cases) {
    const auto flights = one_flight(c.readings);
    const auto result = find(flights, c.settings);
    EXPECT_EQ(result.hotspots.size(), c.want.hotspots) << c.name;
    EXPECT_EQ(result.spikes.size(), c.want.spikes) << c.name;
    EXPECT_EQ(result.rings.size(), c.want.rings) << c.name;
    // The expectations above don't stop the loop, so a wrong count must skip the check, which
    // would otherwise index past the end of a vector.
    if (c.check && result.hotspots.size() == c.want.hotspots && result.spikes.size() == c.want.spikes &&
        result.rings.size() == c.want.rings) {
      // The checks don't print which case they belong to; the trace adds its name to their
      // failures.
      SCOPED_TRACE(c.name);
      c.check(result);
    }
  }
}

struct SlantCase {
  std::string_view name;
  std::optional<double> height, range;
  double setting;
  // Empty when the reading doesn't count as slant.
  std::optional<double> want;
};

// A reading is slant when its range is at least 1.3 times its height and its offset strictly
// exceeds the setting; heights below 3 m are ruled out. The row with range 51 isolates the ratio:
// its offset of about 31.6 exceeds 25, yet 51 is under 1.3 × 40 = 52. A setting of 0 turns the
// test off instead of making everything slant.
TEST(HotspotsSlantOffset, MatchesBoundaries) {
  const SlantCase cases[] = {
      {"h 40, r 60", 40.0, 60.0, 25, std::sqrt(60.0 * 60 - 40 * 40)},
      {"h 40, r 52 is exactly 1.3 h", 40.0, 52.0, 25, std::sqrt(52.0 * 52 - 40 * 40)},
      {"h 40, r 51 is below 1.3 h", 40.0, 51.0, 25, std::nullopt},
      {"h 30, r 50: offset 40 must exceed 40", 30.0, 50.0, 40, std::nullopt},
      {"h 30, r 50 with 25: offset 40", 30.0, 50.0, 25, 40.0},
      {"below 3 m never slant", 2.9, 300.0, 25, std::nullopt},
      {"setting 0: nothing is slant", 30.0, 200.0, 0, std::nullopt},
      {"no height", std::nullopt, 200.0, 25, std::nullopt},
      {"no range", 30.0, std::nullopt, 25, std::nullopt},
  };
  for (const auto& c : cases) {
    Measurement m;
    m.height = c.height;
    m.range = c.range;
    // Exact equality on doubles: the expected roots are written as r·r − h·h, so an algebraically
    // equal rearrangement in slant_offset() could differ in the last bit and fail.
    EXPECT_EQ(slant_offset(m, c.setting), c.want) << c.name;
  }
}

TEST(HotspotsFind, SlantRingJoinsTheNearerHotspot) {
  // Two nadir hotspots 30 m apart; the slant rings pass 2 m and 6 m from them.
  const auto flights = one_flight({
      at(0, 0, 900), at(3, 0, 800),      // hotspot A at (0, 0)
      at(30, 0, 700), at(33, 0, 600),    // hotspot B at (30, 0)
      slant(0, 80, 78, 300),             // residual 2 from A, |hypot(30, 80) − 78| = 7.4 from B
      slant(2, 80, 79, 280),             // same place as the last one: no new view
      slant(-80, 0, 80, 260),            // another side of A: a second view
  });
  // The other two rings also fit A better: the second misses A by about 1 m and B by 5.8 m, and
  // the third passes through A but misses B by 30 m.
  const auto result = find(flights, defaults([](auto& h) { h.spike_ratio = 0; }));
  ASSERT_EQ(result.hotspots.size(), 2u);
  EXPECT_EQ(result.hotspots[0].slant_points, 3u);
  // Fewer views than slant points: the drone positions 2 m apart count once.
  EXPECT_EQ(result.hotspots[0].views, 2u);
  EXPECT_EQ(result.hotspots[1].slant_points, 0u);
  EXPECT_EQ(result.hotspots[1].views, 0u);
  // A slant reading that joined a hotspot must not be reported again as a ring.
  EXPECT_TRUE(result.rings.empty());
}

TEST(HotspotsFind, EqualPeaksKeepCreationOrder) {
  const auto flights = one_flight({at(0, 0, 500), at(5, 0, 200), at(100, 0, 500), at(105, 0, 200)});
  const auto result = find(flights, defaults());
  ASSERT_EQ(result.hotspots.size(), 2u);
  EXPECT_EQ(result.hotspots[0].number, 1u);
  EXPECT_EQ(result.hotspots[1].number, 2u);
  // Shows that the tie was settled by order in the log, the hotspot at 0 m coming before the one
  // at 100 m.
  EXPECT_LT(result.hotspots[0].peak_seq, result.hotspots[1].peak_seq);
}

TEST(HotspotsFind, EqualPeaksPutNadirBeforeBeams) {
  // A beam hotspot whose strongest ring reads 400, listed first in the log, and a nadir
  // hotspot far away that peaks at 400 as well: the nadir one was created first.
  const auto flights = one_flight({slant(60, 0, 60, 400), slant(-40, 40, 56.57, 300), slant(0, -70, 70, 350),
                                   at(1000, 0, 400), at(1005, 0, 200)});
  // Sorting ties by log position would put the beam hotspot first here, since its readings have
  // the lower seqs.
  const auto result = find(flights, defaults([](auto& h) { h.spike_ratio = 0; }));
  ASSERT_EQ(result.hotspots.size(), 2u);
  EXPECT_EQ(result.hotspots[0].located, Located::nadir);
  EXPECT_EQ(result.hotspots[0].number, 1u);
  EXPECT_EQ(result.hotspots[1].located, Located::beams);
  EXPECT_EQ(result.hotspots[1].number, 2u);
  // The premise of the test: with unequal peaks the order would be decided by strength and prove
  // nothing about ties.
  EXPECT_EQ(result.hotspots[0].peak_ppm_m, result.hotspots[1].peak_ppm_m);
}

TEST(HotspotsJson, WritesEveryKeyInOrder) {
  HotspotSearch search;
  Hotspot h;
  h.number = 1;
  h.lat = 55.5;
  h.lon = 37.25;
  h.peak_ppm_m = 1200;
  // Half a second in nanoseconds, written as ".500"; the times with zero nanoseconds have no
  // fraction at all.
  h.peak_time = {1714557600, 500'000'000};
  h.mean_ppm_m = 800;
  h.points = 3;
  h.first_time = {1714557600, 0};
  h.last_time = {1714557601, 0};
  h.level = settings::Level::high;
  search.hotspots.push_back(h);
  // Filled by position, as is the ring below, so reordering the struct's fields changes what these
  // numbers mean.
  search.spikes.push_back({1, 7, 600, 55.0, 37.0, {1714557600, 0}});
  search.rings.push_back({0, 9, {1714557600, 0}, 55.0, 37.0, 44.0, 400, 4, settings::Level::elevated});
  // Comparing the whole text pins key order and number style: doubles keep a ".0" while counts
  // don't. Fields not set above show their defaults, such as null for the uncertainty and the
  // track distance.
  EXPECT_EQ(json::to_text(search),
            R"({"hotspots":[{"number":1,"lat":55.5,"lon":37.25,"peak_ppm_m":1200.0,"peak_time":"2024-05-01T10:00:00.500Z",)"
            R"("peak_flight":0,"peak_seq":0,"mean_ppm_m":800.0,"points":3,"first_time":"2024-05-01T10:00:00Z",)"
            R"("last_time":"2024-05-01T10:00:01Z","extent_m":0.0,"uncertainty_m":null,"level":"high",)"
            R"("track_distance_m":null,"located":"nadir","slant_points":0,"views":0}],)"
            R"("spikes":[{"flight":1,"seq":7,"ppm_m":600.0,"lat":55.0,"lon":37.0,"time":"2024-05-01T10:00:00Z"}],)"
            R"("rings":[{"flight":0,"seq":9,"time":"2024-05-01T10:00:00Z","lat":55.0,"lon":37.0,"radius_m":44.0,)"
            R"("peak_ppm_m":400.0,"points":4,"level":"elevated"}]})");
}

}  // namespace
}  // namespace olvix::hotspots
