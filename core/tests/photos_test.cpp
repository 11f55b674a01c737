// Photo timing from file names, positions between readings and placement on flight windows.
#include "olvix/core/photos.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"

namespace olvix::photos {
namespace {

using datetime::Instant;
using measurement::Measurement;

Instant at(std::string_view rfc3339) {
  auto parsed = datetime::parse_rfc3339(rfc3339);
  EXPECT_TRUE(parsed) << rfc3339;
  return parsed.value_or(Instant{});
}

Instant plus_seconds(Instant t, std::int64_t seconds) {
  t.seconds += seconds;
  return t;
}

Measurement reading(std::uint64_t seq, Instant time, double lat, double lon = 37.0) {
  Measurement m;
  m.seq = seq;
  m.time = time;
  m.lat = lat;
  m.lon = lon;
  return m;
}

devices::Flight flight_of(std::vector<Measurement> readings) {
  devices::Flight f;
  f.file_name = "f.csv";
  f.measurements = std::move(readings);
  return f;
}

struct NameCase {
  std::string_view what;
  std::string_view name;
  std::int32_t offset_minutes;
  std::optional<std::string_view> want;  // RFC 3339 UTC
};

TEST(PhotoTime, ReadsTheFirstRunOfFourteenDigits) {
  const NameCase cases[] = {
      {"device clock east of UTC", "IMG_20240501143005.jpg", 480, "2024-05-01T06:30:05Z"},
      {"UTC clock", "20240501143005.jpg", 0, "2024-05-01T14:30:05Z"},
      {"clock west of UTC", "DJI_20240501143005.JPG", -180, "2024-05-01T17:30:05Z"},
      {"offset crosses midnight", "P20240501013005", 480, "2024-04-30T17:30:05Z"},
      {"shorter runs passed over", "A1_22_20240501143005.jpg", 0, "2024-05-01T14:30:05Z"},
      {"longer run passed over", "123456789012345_20240501143005.jpg", 0, "2024-05-01T14:30:05Z"},
      {"run at the very end", "x20240501143005", 0, "2024-05-01T14:30:05Z"},
      {"fifteen digits only", "IMG_202405011430051.jpg", 0, std::nullopt},
      {"first run no date, later valid", "20241301000000_20240501143005.jpg", 0, std::nullopt},
      {"day 30 of February", "IMG_20240230120000.jpg", 0, std::nullopt},
      {"hour 24", "IMG_20240501240000.jpg", 0, std::nullopt},
      {"month 00", "IMG_20240001120000.jpg", 0, std::nullopt},
      {"date and time split by underscore", "IMG_20240501_143005.jpg", 0, std::nullopt},
      {"no digits", "photo.jpg", 0, std::nullopt},
      {"empty name", "", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = time_from_name(c.name, c.offset_minutes * 60);
    if (!c.want) {
      EXPECT_FALSE(got) << c.what << ": " << datetime::to_rfc3339(got.value_or(Instant{}));
      continue;
    }
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(datetime::to_rfc3339(*got), *c.want) << c.what;
  }
}

TEST(PhotoTime, ReadsALeapSecondAsSecondSixty) {
  const auto got = time_from_name("IMG_20161231235960.jpg", 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Instant{at("2016-12-31T23:59:59Z").seconds, 1'000'000'000}));
}

struct PositionCase {
  std::string_view what;
  std::vector<Measurement> readings;
  Instant instant;
  std::uint64_t want_seq;
  double want_lat;
  double want_lon;
};

TEST(PhotoPosition, InterpolatesBetweenBracketingReadings) {
  const Instant t0 = at("2024-05-01T12:00:00Z");
  const Instant t10 = at("2024-05-01T12:00:10Z");
  const Instant t20 = at("2024-05-01T12:00:20Z");
  const Instant half_ms{t0.seconds, 500'000};       // half a millisecond after t0
  const Instant fifth_ms{t0.seconds, 200'000};
  const Instant far_before{-30'000'000'000, 0};     // about 950 years before 1970
  const Instant far_after{30'000'000'000, 0};       // and after: 6e19 ns apart, beyond int64
  const PositionCase cases[] = {
      {"a fifth of the way", {reading(1, t0, 55.0, 37.0), reading(2, t10, 55.1, 37.5)}, plus_seconds(t0, 2), 1,
       55.0 + 0.2 * (55.1 - 55.0), 37.0 + 0.2 * (37.5 - 37.0)},
      {"after the last reading", {reading(1, t0, 55.0), reading(2, t10, 55.1)}, plus_seconds(t10, 5), 2, 55.1, 37.0},
      {"before the first reading", {reading(1, t0, 55.0), reading(2, t10, 55.1)}, plus_seconds(t0, -3), 1, 55.0,
       37.0},
      {"halfway: the first in the list is nearest", {reading(7, t10, 55.1), reading(3, t0, 55.0)},
       plus_seconds(t0, 5), 7, 55.0 + 0.5 * (55.1 - 55.0), 37.0},
      {"at a reading's time", {reading(1, t0, 55.0), reading(2, t10, 55.1), reading(3, t20, 55.2)}, t10, 2, 55.1,
       37.0},
      {"unsorted list",
       {reading(3, t20, 55.2), reading(1, t0, 55.0), reading(2, t10, 55.1)},
       plus_seconds(t10, 4), 2, 55.1 + 0.4 * (55.2 - 55.1), 37.0},
      // Two readings at t0 and two at t10: the one before is the larger seq at t0, the one
      // after the smaller seq at t10, whatever the list order.
      {"equal times, different seq",
       {reading(4, t10, 40.0), reading(2, t0, 20.0), reading(3, t10, 30.0), reading(1, t0, 10.0)},
       plus_seconds(t0, 5), 4, 20.0 + 0.5 * (30.0 - 20.0), 37.0},
      {"only one reading", {reading(9, t0, 55.0, 37.0)}, plus_seconds(t0, 100), 9, 55.0, 37.0},
      // Half a millisecond apart: no whole millisecond to divide by, so the nearest reading's
      // position (both are 0 ms away; the first in the list wins).
      {"bracketing readings under a millisecond apart", {reading(1, t0, 1.0, 2.0), reading(2, half_ms, 3.0, 4.0)},
       fifth_ms, 1, 1.0, 2.0},
      {"under a millisecond apart, reversed list", {reading(2, half_ms, 3.0, 4.0), reading(1, t0, 1.0, 2.0)},
       fifth_ms, 2, 3.0, 4.0},
      {"centuries apart", {reading(1, far_before, 0.0, 0.0), reading(2, far_after, 10.0, 20.0)}, Instant{0, 0}, 1,
       5.0, 10.0},
  };
  for (const auto& c : cases) {
    const auto got = position_at(c.readings, c.instant);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->nearest.seq, c.want_seq) << c.what;
    EXPECT_DOUBLE_EQ(got->lat, c.want_lat) << c.what;
    EXPECT_DOUBLE_EQ(got->lon, c.want_lon) << c.what;
    EXPECT_FALSE(std::isnan(got->lat) || std::isnan(got->lon)) << c.what;
  }
}

TEST(PhotoPosition, GivesTheNearestReadingsExactPositionOutsideTheFlight) {
  const Instant t0 = at("2024-05-01T12:00:00Z");
  const std::vector<Measurement> readings{reading(1, t0, 55.123456789, 37.987654321)};
  const auto got = position_at(readings, plus_seconds(t0, 5));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->lat, 55.123456789);
  EXPECT_EQ(got->lon, 37.987654321);
}

TEST(PhotoPosition, NoReadingsGiveNoPosition) {
  EXPECT_FALSE(position_at({}, Instant{}));
}

struct PlaceCase {
  std::string_view what;
  std::int64_t seconds_from_start;  // the photo's time relative to the first flight's first reading
  std::optional<std::uint64_t> want_flight;
};

TEST(PhotoPlace, UsesTheFirstFlightWhoseWindowHoldsTheTime) {
  const Instant t0 = at("2024-05-01T12:00:00Z");
  // Flight 0 has no readings and no window; flight 1 covers 0..100 s, flight 2 covers
  // 95..300 s, so their windows overlap from 85 to 110 s.
  const std::vector<devices::Flight> flights{
      flight_of({}),
      flight_of({reading(1, t0, 55.0), reading(2, plus_seconds(t0, 100), 55.1)}),
      flight_of({reading(1, plus_seconds(t0, 95), 56.0), reading(2, plus_seconds(t0, 300), 56.1)}),
  };
  const PlaceCase cases[] = {
      {"10 s before the first reading", -10, 1},
      {"11 s before the first reading", -11, std::nullopt},
      {"inside the first window", 50, 1},
      {"where both windows hold it", 90, 1},
      {"10 s after the first flight", 110, 1},
      {"11 s after the first flight", 111, 2},
      {"10 s after the last reading", 310, 2},
      {"11 s after the last reading", 311, std::nullopt},
  };
  for (const auto& c : cases) {
    const Photo photo{"/survey/photos/p.jpg", plus_seconds(t0, c.seconds_from_start)};
    const auto got = place(std::span(&photo, 1), flights);
    if (!c.want_flight) {
      EXPECT_TRUE(got.placed.empty()) << c.what;
      ASSERT_EQ(got.unplaced.size(), 1u) << c.what;
      EXPECT_EQ(got.unplaced[0].path, photo.path) << c.what;
      continue;
    }
    ASSERT_EQ(got.placed.size(), 1u) << c.what;
    EXPECT_TRUE(got.unplaced.empty()) << c.what;
    EXPECT_EQ(got.placed[0].flight, *c.want_flight) << c.what;
  }
}

TEST(PhotoPlace, KeepsTheInputOrderAndFillsEveryField) {
  const Instant t0 = at("2024-05-01T12:00:00Z");
  const std::vector<devices::Flight> flights{
      flight_of({reading(10, t0, 55.0, 37.0), reading(11, plus_seconds(t0, 10), 55.1, 37.2)}),
  };
  const std::vector<Photo> photos{
      {"/p/IMG_b.jpg", plus_seconds(t0, 2)},
      {"/p/IMG_out.jpg", plus_seconds(t0, 1000)},
      {"/p/IMG_a.jpg", plus_seconds(t0, 9)},
  };
  const auto got = place(photos, flights);
  ASSERT_EQ(got.placed.size(), 2u);
  ASSERT_EQ(got.unplaced.size(), 1u);
  EXPECT_EQ(got.unplaced[0].path, "/p/IMG_out.jpg");

  const PlacedPhoto& first = got.placed[0];
  EXPECT_EQ(first.file_name, "IMG_b.jpg");
  EXPECT_EQ(first.path, "/p/IMG_b.jpg");
  EXPECT_EQ(first.time, plus_seconds(t0, 2));
  EXPECT_EQ(first.flight, 0u);
  EXPECT_EQ(first.seq, 10u);
  EXPECT_DOUBLE_EQ(first.lat, 55.0 + 0.2 * (55.1 - 55.0));
  EXPECT_EQ(got.placed[1].file_name, "IMG_a.jpg");
  EXPECT_EQ(got.placed[1].seq, 11u);
}

TEST(PhotoPlace, NoFlightsLeaveEveryPhotoUnplaced) {
  const std::vector<Photo> photos{{"/p/a.jpg", Instant{}}, {"/p/b.jpg", Instant{}}};
  const auto got = place(photos, {});
  EXPECT_TRUE(got.placed.empty());
  EXPECT_EQ(got.unplaced.size(), 2u);
}

TEST(PhotoPlace, WritesTheJsonKeysInOrder) {
  const PlacedPhoto photo{"IMG_1.jpg", "/s/photos/IMG_1.jpg", Instant{1'714'573'805, 500'000'000}, 2, 17, 55.5, 37.0};
  EXPECT_EQ(json::to_text(photo),
            R"({"file_name":"IMG_1.jpg","path":"/s/photos/IMG_1.jpg","time":"2024-05-01T14:30:05.500Z",)"
            R"("flight":2,"seq":17,"lat":55.5,"lon":37.0})");
  const std::vector<PlacedPhoto> none;
  EXPECT_EQ(json::to_text(none), "[]");
}

}  // namespace
}  // namespace olvix::photos

namespace olvix::photos {
namespace {

// The binary search must give exactly the linear pass's answer, ties and sub-millisecond
// spacing included.
TEST(PhotoPosition, SortedSearchMatchesTheLinearPass) {
  std::uint64_t state = 12345;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  for (int round = 0; round < 3000; ++round) {
    std::vector<measurement::Measurement> readings(next(12));
    datetime::Instant t{1'700'000'000, 0};
    for (auto& m : readings) {
      // Steps of 0, a fraction of a millisecond, a few milliseconds or seconds; repeated seqs.
      const std::uint64_t step[] = {0, 300'000, 700'000, 2'000'000, 1'000'000'000};
      const std::uint64_t ns = t.nanos + step[next(5)];
      t = {t.seconds + static_cast<std::int64_t>(ns / 1'000'000'000), static_cast<std::uint32_t>(ns % 1'000'000'000)};
      m.time = t;
      m.seq = next(4);
      m.lat = static_cast<double>(next(1000));
      m.lon = static_cast<double>(next(1000));
    }
    for (int probe = 0; probe < 8; ++probe) {
      const std::int64_t offset_ns = static_cast<std::int64_t>(next(4'000'000'000)) - 1'000'000'000;
      const __int128 total = static_cast<__int128>(1'700'000'000) * 1'000'000'000 + offset_ns;
      const datetime::Instant instant{static_cast<std::int64_t>(total / 1'000'000'000),
                                      static_cast<std::uint32_t>(total % 1'000'000'000)};
      const auto slow = position_at(readings, instant);
      const auto fast = position_at_sorted(readings, instant);
      ASSERT_EQ(slow.has_value(), fast.has_value());
      if (!slow) continue;
      EXPECT_EQ(slow->nearest.seq, fast->nearest.seq) << round << '/' << probe;
      EXPECT_EQ(slow->nearest.time, fast->nearest.time) << round << '/' << probe;
      EXPECT_EQ(slow->nearest.lat, fast->nearest.lat) << round << '/' << probe;
      EXPECT_EQ(slow->lat, fast->lat) << round << '/' << probe;
      EXPECT_EQ(slow->lon, fast->lon) << round << '/' << probe;
    }
  }
}

}  // namespace
}  // namespace olvix::photos
