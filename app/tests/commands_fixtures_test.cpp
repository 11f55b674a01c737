// What a fresh store answers, as exact JSON text: the records the page's test fixtures
// (ui/src/platform/fixtures.ts) stand in for must have these keys, in this order, with these
// defaults, since the page compares settings as JSON text.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/commands_support.hpp"

namespace olvix::app {
namespace {

using testing::CommandsFixture;

// Ids and creation times vary; everything else is fixed.
std::string normalised(std::string text) {
  text = std::regex_replace(text, std::regex(R"("([ost])\d{20}")"), "\"$1…\"");
  return std::regex_replace(text, std::regex(R"("created":"[^"]+")"), "\"created\":\"…\"");
}

constexpr std::string_view default_settings =
    R"({"quality":{"min_signal":200.0,"min_satellites":null,"max_range":300.0,"min_height":3.0},)"
    R"("levels":{"elevated":100.0,"high":1000.0},)"
    R"("hotspots":{"join_distance_m":15.0,"min_points":2,"spike_ratio":5.0,"slant_offset_m":25.0}})";

TEST(CommandsPageFixtures, FreshStoreAnswers) {
  CommandsFixture f;
  EXPECT_EQ(f.call("prefs_get", "{}").value(),
            R"({"requisites":{"organization":"","department":"","address":"","contacts":"","executor_name":"",)"
            R"("executor_position":"","approver_name":"","approver_position":""},"display_utc_offset_minutes":180,)"
            R"("default_settings":)" + std::string(default_settings) + R"(,"profiles":[]})");
  EXPECT_EQ(f.call("profiles_list", "{}").value(),
            R"([{"id":"blv-ch4-400","name":"BLV BL-CH4 400","format":{"kind":"blv"},"utc_offset_minutes":480}])");

  const std::string site = f.call("object_create", R"({"name":"ГРС «Северная»"})").value();
  EXPECT_EQ(normalised(site), R"({"id":"o…","name":"ГРС «Северная»","location":"","owner":"","notes":"","created":"…"})");
  const std::string site_id = json::parse(site).value()["id"];
  const std::string survey =
      f.call("survey_create", R"({"objectId":")" + site_id + R"(","date":"2024-03-07","title":""})").value();
  EXPECT_EQ(normalised(survey),
            R"({"id":"s…","object_id":"o…","date":"2024-03-07","title":"","created":"…","flights":[],"photos":[],)"
            R"("settings":)" + std::string(default_settings) +
                R"(,"details":{"customer":"","basis":"","carrier":"","device_serial":"","conditions":"","team":"",)"
                R"("conclusion":""}})");
  EXPECT_EQ(normalised(f.call("objects_list", "{}").value()),
            "[{\"object\":" + normalised(site) + R"(,"surveys":[{"id":"s…","date":"2024-03-07","title":"","flights":0,"photos":0}]}])");
  const std::string ids = R"({"objectId":")" + site_id + R"(","surveyId":")" + json::parse(survey).value()["id"].get<std::string>() + "\"}";
  EXPECT_EQ(f.call("survey_analyze", ids).value(),
            R"({"flights":[],"search":{"hotspots":[],"spikes":[],"rings":[]},"photos":[],"photos_unplaced":0,"tracks":[],"bounds":null})");
}

}  // namespace
}  // namespace olvix::app
