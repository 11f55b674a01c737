#include "olvix/core/beams.hpp"

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace olvix::beams {
namespace {

constexpr double deg = 0.017453292519943295;

// A ring seen from `bearing_deg` at `distance` from the source at (sx, sy), passing through it.
Ring seen_from(double bearing_deg, double distance, std::uint64_t id, double sx = 0, double sy = 0) {
  return {sx + std::cos(bearing_deg * deg) * distance, sy + std::sin(bearing_deg * deg) * distance, distance, 1.0, id};
}

struct LocateCase {
  std::string_view name;
  std::vector<Ring> rings;
  double tolerance;
  double min_spread;
  bool located;
  std::uint64_t views = 0;
};

TEST(BeamsLocate, MatchesCaseTable) {
  const LocateCase cases[] = {
      {"no ring", {}, 15, 25, false},
      {"one ring", {seen_from(0, 50, 1)}, 15, 25, false},
      {"two rings from one place", {seen_from(0, 50, 1), {51, 2, 52, 1, 2}}, 15, 25, false},
      {"opposite sides", {seen_from(0, 60, 1), seen_from(180, 60, 2)}, 5, 25, true, 2},
      {"20 degrees apart, 25 needed", {seen_from(0, 80, 1), seen_from(20, 80, 2)}, 1, 25, false},
      {"30 degrees apart, 25 needed", {seen_from(0, 80, 1), seen_from(30, 80, 2)}, 1, 25, true, 2},
      {"three sides", {seen_from(10, 70, 1), seen_from(130, 90, 2), seen_from(250, 60, 3)}, 5, 25, true, 3},
      {"zero weights", {{0, 0, 50, 0, 1}, {100, 0, 50, 0, 2}}, 5, 25, false},
      {"negative weights", {{0, 0, 50, -1, 1}, {100, 0, 50, -2, 2}}, 5, 25, false},
      {"-170, 0, 170: spread 190 accepts 185",
       {seen_from(-170, 60, 1), seen_from(0, 60, 2), seen_from(170, 60, 3)}, 1, 185, true, 3},
      {"-170, 0, 170: spread 190 refuses 195",
       {seen_from(-170, 60, 1), seen_from(0, 60, 2), seen_from(170, 60, 3)}, 1, 195, false},
      {"infinite radius gives no grid", {seen_from(0, 60, 1), {0, 0, std::numeric_limits<double>::infinity(), 1, 2}}, 5, 25, false},
      {"too far out for a metre grid", {seen_from(0, 60, 1, 4e16, 0), seen_from(180, 60, 2, 4e16, 0)}, 5, 25, false},
      {"NaN centre passes nowhere", {seen_from(0, 60, 1), seen_from(180, 60, 2), {NAN, 0, 60, 1, 3}}, 5, 25, true, 2},
  };
  for (const auto& c : cases) {
    const auto fix = locate(c.rings, c.tolerance, c.min_spread);
    ASSERT_EQ(fix.has_value(), c.located) << c.name;
    if (fix) {
      EXPECT_EQ(fix->views, c.views) << c.name;
    }
  }
}

TEST(BeamsLocate, FindsTheSourceOfThreeViews) {
  const std::vector<Ring> rings = {seen_from(10, 70, 4, 300, -200), seen_from(130, 90, 5, 300, -200),
                                   seen_from(250, 60, 6, 300, -200), {900, 900, 20, 1, 7}};
  const auto fix = locate(rings, 5, 25);
  ASSERT_TRUE(fix);
  EXPECT_NEAR(fix->x, 300, 0.2);
  EXPECT_NEAR(fix->y, -200, 0.2);
  EXPECT_EQ(fix->members, (std::vector<std::uint64_t>{4, 5, 6}));
  EXPECT_LT(fix->rms_m, 0.2);
  EXPECT_EQ(fix->views, 3u);
}

TEST(BeamsLocate, EqualBestScoresKeepTheFirstNodeInScanOrder) {
  // Two pairs of rings, each meeting at one point with the same total weight: the pair whose
  // meeting point the scan reaches first (lower y, then lower x) is located, whatever the
  // input order of the pairs.
  struct TieCase {
    std::string_view name;
    double bx, by;  // where the second pair meets; the first meets at (0, 0)
  };
  const TieCase cases[] = {{"second pair higher up", 0, 400}, {"second pair further east", 400, 0}};
  for (const auto& c : cases) {
    const std::vector<Ring> first = {seen_from(180, 50, 1), seen_from(0, 50, 2)};
    const std::vector<Ring> second = {seen_from(180, 50, 3, c.bx, c.by), seen_from(0, 50, 4, c.bx, c.by)};
    for (const bool second_listed_first : {false, true}) {
      std::vector<Ring> rings = second_listed_first ? second : first;
      const auto& rest = second_listed_first ? first : second;
      rings.insert(rings.end(), rest.begin(), rest.end());
      const auto fix = locate(rings, 2, 25);
      ASSERT_TRUE(fix) << c.name;
      EXPECT_NEAR(fix->x, 0, 1) << c.name;
      EXPECT_NEAR(fix->y, 0, 1) << c.name;
      EXPECT_EQ(fix->members, (std::vector<std::uint64_t>{1, 2})) << c.name;
    }
  }
}

TEST(BeamsLocate, ViewPointsMergeWithinTheTolerance) {
  // Two rings taken a few metres apart count as one view; with the third ring there are two.
  const std::vector<Ring> rings = {seen_from(0, 80, 1), seen_from(2, 80, 2), seen_from(90, 80, 3)};
  const auto fix = locate(rings, 5, 25);
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->views, 2u);
  EXPECT_EQ(fix->members.size(), 3u);
}

}  // namespace
}  // namespace olvix::beams
