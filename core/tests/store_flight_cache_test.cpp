// The cache of read flights: lending, bounds, and that it gives what reading the logs gives.
#include "olvix/core/store/flight_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "olvix/core/store/store.hpp"
#include "support/temp_dir.hpp"

namespace olvix::store {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

devices::Flight flight_of(std::string_view name, std::size_t readings) {
  devices::Flight flight;
  flight.file_name = name;
  flight.device = "BLV";
  flight.measurements.resize(readings);
  for (std::size_t k = 0; k < readings; ++k) flight.measurements[k].seq = k + 1;
  return flight;
}

FlightKey key_of(std::string path, std::uint64_t inode = 1) {
  return {std::move(path), {1, inode, 100, 5, 6}, devices::DeviceProfile::blv_ch4_400()};
}

TEST(FlightCache, LendsAFlightOnlyUnderItsWholeKey) {
  FlightCache cache;
  cache.give(key_of("/s/raw/a.csv"), flight_of("a.csv", 10));
  EXPECT_EQ(cache.size(), 1u);
  // Another identity of the same path: stale, dropped.
  EXPECT_FALSE(cache.take(key_of("/s/raw/a.csv", 2)).has_value());
  EXPECT_EQ(cache.size(), 0u);

  cache.give(key_of("/s/raw/a.csv"), flight_of("a.csv", 10));
  FlightKey other_profile = key_of("/s/raw/a.csv");
  other_profile.profile.utc_offset_minutes = 0;
  EXPECT_FALSE(cache.take(other_profile).has_value());

  cache.give(key_of("/s/raw/a.csv"), flight_of("a.csv", 10));
  auto lent = cache.take(key_of("/s/raw/a.csv"));
  ASSERT_TRUE(lent.has_value());
  EXPECT_EQ(lent->measurements.size(), 10u);
  // Lent, not shared: a second analysis meanwhile reads the log itself.
  EXPECT_FALSE(cache.take(key_of("/s/raw/a.csv")).has_value());
  EXPECT_EQ(cache.bytes(), 0u);
}

TEST(FlightCache, DropsTheLeastRecentlyGivenBackBeyondItsCapacity) {
  const std::size_t one = FlightCache::bytes_of(flight_of("a.csv", 1000));
  FlightCache cache(3 * one);
  cache.give(key_of("/a"), flight_of("a.csv", 1000));
  cache.give(key_of("/b"), flight_of("a.csv", 1000));
  EXPECT_EQ(cache.size(), 2u);
  cache.give(key_of("/a"), *cache.take(key_of("/a")));  // /a is now the most recent
  cache.give(key_of("/c"), flight_of("a.csv", 1000));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.take(key_of("/b")).has_value());
  EXPECT_TRUE(cache.take(key_of("/a")).has_value());
  EXPECT_TRUE(cache.take(key_of("/c")).has_value());

  cache.give(key_of("/big"), flight_of("big.csv", 10'000));  // larger than the whole cache
  EXPECT_EQ(cache.size(), 0u);
  cache.give(key_of("/a"), flight_of("a.csv", 1000));
  cache.set_capacity(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

constexpr std::string_view blv_log =
    "num,time,longitude,latitude,height,data,light\n"
    "1,24-05-01 10:00:00,37.5,55.5,40,100,5\n"
    "2,24-05-01 10:00:01,37.5,55.5,40,110,5\n"
    "x,broken,row\n"
    "3,24-05-01 10:00:02,37.5,55.5,40,120,5\n";

bool same(const devices::Flight& a, const devices::Flight& b) {
  if (a.file_name != b.file_name || a.device != b.device || a.warnings != b.warnings) return false;
  if (a.measurements.size() != b.measurements.size()) return false;
  for (std::size_t k = 0; k < a.measurements.size(); ++k)
    if (a.measurements[k].seq != b.measurements[k].seq || a.measurements[k].time != b.measurements[k].time ||
        a.measurements[k].value != b.measurements[k].value)
      return false;
  return true;
}

TEST(LendFlights, GivesWhatLoadFlightsGivesAndKeepsOnlyReadableLogs) {
  const TempDir dir;
  auto store = *Store::open(dir / "store");
  const auto site = *store.create_object("Газопровод");
  auto survey = *store.create_survey(site.id, {2024, 5, 1}, "", {});
  for (const char* name : {"a.csv", "b.csv", "c.csv", "d.csv"}) {
    write_file(dir / "card" / name, blv_log);
    ASSERT_TRUE(store.add_flight(survey, dir / "card" / name, devices::DeviceProfile::blv_ch4_400()));
  }
  const fs::path raw = *store.survey_dir(site.id, survey.id) / "raw";
  fs::remove(raw / survey.flights[1].stored);
  write_file(raw / survey.flights[2].stored, "not a log at all\n");
  survey.flights[3].stored = "../a.csv";  // a hand-edited survey.json

  FlightCache cache;
  const auto loaded = store.load_flights(survey);
  ASSERT_TRUE(loaded.has_value());
  for (int round = 0; round < 3; ++round) {
    auto lent = lend_flights(store, survey, cache);
    ASSERT_TRUE(lent.has_value()) << lent.error().text;
    ASSERT_EQ(lent->flights().size(), loaded->size());
    for (std::size_t k = 0; k < loaded->size(); ++k)
      EXPECT_TRUE(same(lent->flights()[k], (*loaded)[k])) << "round " << round << ", flight " << k;
    EXPECT_EQ(cache.size(), 0u) << "lent flights are out of the cache";
  }
  EXPECT_EQ(cache.size(), 1u) << "only the readable log is kept";

  survey.id = "bad/id";
  EXPECT_EQ(lend_flights(store, survey, cache).error().kind, StoreError::Kind::invalid);
}

}  // namespace
}  // namespace olvix::store
