#include "olvix/core/quality.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace olvix::quality {
namespace {

using measurement::Measurement;
using settings::QualitySettings;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct VerdictCase {
  std::string_view name;
  std::optional<double> height, signal, range;
  std::optional<std::uint32_t> satellites;
  QualitySettings settings;
  Quality want;
};

QualitySettings with_satellites(std::uint32_t n) {
  QualitySettings s;
  s.min_satellites = n;
  return s;
}
const QualitySettings all_off{std::nullopt, std::nullopt, std::nullopt, std::nullopt};

const VerdictCase verdict_cases[] = {
    {"nothing known", {}, {}, {}, {}, with_satellites(6), Quality::ok},
    {"all good", 50.0, 500.0, 60.0, 10u, with_satellites(6), Quality::ok},
    {"height below min", 2.9, 500.0, 60.0, {}, {}, Quality::on_ground},
    {"height at min", 3.0, 500.0, 60.0, {}, {}, Quality::ok},
    {"height NaN passes", nan, 500.0, 60.0, {}, {}, Quality::ok},
    {"range zero", 50.0, 500.0, 0.0, {}, {}, Quality::no_reflection},
    {"range minus zero", 50.0, 500.0, -0.0, {}, {}, Quality::no_reflection},
    {"range zero with all settings off", 50.0, 500.0, 0.0, {}, all_off, Quality::no_reflection},
    {"signal below min", 50.0, 199.9, 60.0, {}, {}, Quality::weak_signal},
    {"signal at min", 50.0, 200.0, 60.0, {}, {}, Quality::ok},
    {"signal NaN passes", 50.0, nan, 60.0, {}, {}, Quality::ok},
    {"range above max", 50.0, 500.0, 300.1, {}, {}, Quality::too_far},
    {"range at max", 50.0, 500.0, 300.0, {}, {}, Quality::ok},
    {"range NaN passes", 50.0, 500.0, nan, {}, {}, Quality::ok},
    {"satellites below min", 50.0, 500.0, 60.0, 5u, with_satellites(6), Quality::poor_fix},
    {"satellites at min", 50.0, 500.0, 60.0, 6u, with_satellites(6), Quality::ok},
    {"satellites test off by default", 50.0, 500.0, 60.0, 0u, {}, Quality::ok},
    // Test order: on_ground, no_reflection, weak_signal, too_far, poor_fix.
    {"on_ground before no_reflection", 1.0, 500.0, 0.0, {}, {}, Quality::on_ground},
    {"no_reflection before weak_signal", 50.0, 10.0, 0.0, {}, {}, Quality::no_reflection},
    {"weak_signal before too_far", 50.0, 10.0, 900.0, {}, {}, Quality::weak_signal},
    {"too_far before poor_fix", 50.0, 500.0, 900.0, 1u, with_satellites(6), Quality::too_far},
    {"everything off but reflection", 0.0, 0.1, 1e9, 0u, all_off, Quality::ok},
};

TEST(QualityJudge, MatchesVerdictTable) {
  for (const auto& c : verdict_cases) {
    Measurement m;
    m.height = c.height;
    m.signal = c.signal;
    m.range = c.range;
    m.satellites = c.satellites;
    m.value = 1e6;  // the concentration plays no part
    EXPECT_EQ(judge(m, c.settings), c.want) << c.name;
  }
}

TEST(QualityJudge, NaNSettingNeverRejects) {
  const QualitySettings s{nan, std::nullopt, nan, nan};
  Measurement m;
  m.height = 0.5;
  m.signal = 1.0;
  m.range = 5000.0;
  EXPECT_EQ(judge(m, s), Quality::ok);
}

TEST(QualityJson, WritesBareNames) {
  const std::pair<Quality, std::string_view> names[] = {
      {Quality::ok, "\"ok\""},           {Quality::no_reflection, "\"no_reflection\""},
      {Quality::weak_signal, "\"weak_signal\""}, {Quality::too_far, "\"too_far\""},
      {Quality::poor_fix, "\"poor_fix\""}, {Quality::on_ground, "\"on_ground\""},
  };
  for (const auto& [q, text] : names) EXPECT_EQ(json::to_text(q), text);
}

}  // namespace
}  // namespace olvix::quality
