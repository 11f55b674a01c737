#include "olvix/core/tracks/distance.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace olvix::tracks {
namespace {

Track route(std::vector<Polyline> lines, std::vector<Position> points = {}) {
  Track t;
  t.lines = std::move(lines);
  t.points = std::move(points);
  return t;
}

struct DistanceCase {
  std::string_view name;
  std::vector<Track> tracks;
  double lat, lon;
  std::optional<double> want;
};

TEST(TracksDistance, MatchesTable) {
  const double kx60 = 111195 * std::cos(60 * 0.017453292519943295);
  const DistanceCase cases[] = {
      {"no routes", {}, 55, 37, std::nullopt},
      {"only short polylines", {route({{{37, 55}}, {}})}, 55, 37, std::nullopt},
      {"on a segment", {route({{{37, 55}, {38, 55}}})}, 55, 37.5, 0.0},
      {"beyond the end", {route({{{37, 60}, {37.001, 60}}})}, 60, 37.002, 0.001 * kx60},
      {"segment of equal positions", {route({{{37, 60}, {37, 60}}})}, 60.001, 37, 0.001 * 111195},
      {"point east at latitude 60", {route({}, {{37.001, 60}})}, 60, 37, 0.001 * kx60},
      {"no wrapping across 180", {route({}, {{179.9, 0}})}, 0, -179.9, 359.8 * 111195},
      {"minimum over routes",
       {route({{{37, 55.01}, {38, 55.01}}}), route({}, {{37.5, 55.002}}), route({{{37, 55.1}, {38, 55.1}}})},
       55,
       37.5,
       (55.002 - 55) * 111195},
  };
  for (const DistanceCase& c : cases) {
    auto got = distance_to_tracks(c.tracks, c.lat, c.lon);
    if (!c.want) {
      EXPECT_EQ(got, std::nullopt) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_NEAR(*got, *c.want, 1e-6) << c.name;
  }
  // 55.5975 m for 0.001° east at latitude 60.
  EXPECT_NEAR(*distance_to_tracks(std::vector{route({}, {{37.001, 60}})}, 60, 37), 55.5975, 1e-3);
}

TEST(TracksDistance, NotANumberNeverHidesADistance) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto got = distance_to_tracks(std::vector{route({}, {{nan, 55}, {37.001, 55}})}, 55, 37);
  ASSERT_TRUE(got);
  EXPECT_FALSE(std::isnan(*got));
  auto only_nan = distance_to_tracks(std::vector{route({}, {{nan, 55}})}, 55, 37);
  ASSERT_TRUE(only_nan);
  EXPECT_TRUE(std::isnan(*only_nan));
}

// A network of random walks, the way pipeline routes wander, plus scattered marker points.
std::vector<Track> network(std::mt19937_64& rng, int routes, int vertices) {
  std::uniform_real_distribution<double> start_lon(36, 40), start_lat(54, 57), step(-0.002, 0.002), unit(0, 1);
  std::vector<Track> tracks;
  for (int r = 0; r < routes; ++r) {
    Track t;
    double lon = start_lon(rng), lat = start_lat(rng);
    Polyline line;
    for (int v = 0; v < vertices; ++v) {
      lon += step(rng);
      lat += step(rng);
      line.push_back({lon, lat});
      if (unit(rng) < 0.01) line.push_back({lon, lat});  // repeated positions happen
    }
    t.lines.push_back(std::move(line));
    t.lines.push_back({{lon, lat}});  // too short to count
    for (int p = 0; p < vertices / 50; ++p) t.points.push_back({start_lon(rng), start_lat(rng)});
    tracks.push_back(std::move(t));
  }
  return tracks;
}

TEST(TracksDistance, IndexGivesTheSameBitsAsThePlainScan) {
  std::mt19937_64 rng(20240611);
  for (auto [routes, vertices] : {std::pair{1, 3}, std::pair{3, 100}, std::pair{20, 2000}, std::pair{200, 500}}) {
    std::vector<Track> tracks = network(rng, routes, vertices);
    TrackIndex index(tracks);
    std::uniform_real_distribution<double> lon(35.5, 40.5), lat(53.5, 57.5), near(-0.0005, 0.0005);
    for (int q = 0; q < 400; ++q) {
      double qlat = lat(rng), qlon = lon(rng);
      if (q % 2 == 0 && !tracks[0].lines[0].empty()) {  // also right next to a route
        const Position& p = tracks[0].lines[0][static_cast<std::size_t>(q) % tracks[0].lines[0].size()];
        qlon = p[0] + near(rng), qlat = p[1] + near(rng);
      }
      auto plain = distance_to_tracks(tracks, qlat, qlon);
      auto fast = index.distance(qlat, qlon);
      ASSERT_EQ(plain.has_value(), fast.has_value());
      ASSERT_EQ(std::bit_cast<std::uint64_t>(*plain), std::bit_cast<std::uint64_t>(*fast))
          << routes << "x" << vertices << " query " << qlat << "," << qlon;
    }
  }
}

TEST(TracksDistance, IndexFallsBackForUnusualPositions) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  std::mt19937_64 rng(7);
  std::vector<Track> tracks = network(rng, 5, 200);
  tracks[2].points.push_back({nan, 55});
  tracks[3].lines.push_back({{inf, 55}, {37, 55}});
  tracks[4].points.push_back({1e6, 1e6});
  TrackIndex index(tracks);
  for (auto [qlat, qlon] : {std::pair{55.0, 37.0}, std::pair{56.0, 38.5}, std::pair{nan, 37.0}, std::pair{1e4, 1e4}}) {
    auto plain = distance_to_tracks(tracks, qlat, qlon);
    auto fast = index.distance(qlat, qlon);
    ASSERT_EQ(plain.has_value(), fast.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*plain), std::bit_cast<std::uint64_t>(*fast)) << qlat << "," << qlon;
  }
  EXPECT_EQ(TrackIndex(std::vector<Track>{}).distance(55, 37), std::nullopt);
}

}  // namespace
}  // namespace olvix::tracks
