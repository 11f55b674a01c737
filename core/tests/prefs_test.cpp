#include "olvix/core/prefs.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace olvix::prefs {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::string_view default_golden = R"({
  "requisites": {
    "organization": "",
    "department": "",
    "address": "",
    "contacts": "",
    "executor_name": "",
    "executor_position": "",
    "approver_name": "",
    "approver_position": ""
  },
  "display_utc_offset_minutes": 180,
  "default_settings": {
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
  "profiles": []
})";

TEST(Preferences, DefaultFileIsByteExact) {
  TempDir dir;
  const auto path = dir / "sub" / "prefs.json";
  EXPECT_EQ(Preferences::load(path), Preferences{});
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(Preferences::save(Preferences{}, path));
  EXPECT_EQ(read_file(path), default_golden);
  ASSERT_TRUE(Preferences::save(Preferences{}, path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(Preferences, AnyDamageGivesTheDefaults) {
  const std::string_view damaged[] = {
      "",
      "null",
      "42",
      R"({"display_utc_offset_minutes":)",
      R"({"requisites":{"contacts":null},"profiles":[]})",
      R"({"display_utc_offset_minutes":180.0})",
      R"({"display_utc_offset_minutes":120} {})",
      R"({"display_utc_offset_minutes":120}x)",
      "\xEF\xBB\xBF{\"display_utc_offset_minutes\":120}",
      "{\"requisites\":{\"organization\":\"\xFF\"}}",
      R"({"profiles":[{"id":"a","name":"b","format":{"kind":"blv"}}]})",
  };
  TempDir dir;
  const auto path = dir / "prefs.json";
  for (std::string_view text : damaged) {
    write_file(path, text);
    EXPECT_EQ(Preferences::load(path), Preferences{}) << text;
  }
  write_file(path, "{\"display_utc_offset_minutes\":120,\"later\":{\"x\":[1]}}\n\n");
  Preferences want;
  want.display_utc_offset_minutes = 120;
  EXPECT_EQ(Preferences::load(path), want);
  // The unknown key is gone after the next save.
  ASSERT_TRUE(Preferences::save(Preferences::load(path), path));
  EXPECT_EQ(read_file(path).find("later"), std::string::npos);
  EXPECT_EQ(Preferences::load(path), want);
}

TEST(Preferences, DamagedFileIsKeptBesideBeforeItIsReplaced) {
  TempDir dir;
  const auto path = dir / "prefs.json";
  const std::string damaged = R"({"requisites":{"organization":"ООО Газ"},"profiles":[{"id":"x"}]})";
  write_file(path, damaged);
  ASSERT_TRUE(Preferences::save(Preferences{}, path));
  EXPECT_EQ(read_file(dir / "prefs.json.bad"), damaged);
  EXPECT_EQ(read_file(path), default_golden);
  // A later save over a good file leaves the kept copy alone.
  Preferences p;
  p.display_utc_offset_minutes = 60;
  ASSERT_TRUE(Preferences::save(p, path));
  EXPECT_EQ(read_file(dir / "prefs.json.bad"), damaged);
  EXPECT_EQ(Preferences::load(path), p);
}

TEST(Preferences, AnOlderKeptCopyIsReplacedAndAFailedSaveLeavesTheFileInPlace) {
  TempDir dir;
  const auto path = dir / "prefs.json";
  const auto bad = dir / "prefs.json.bad";
  write_file(bad, "older damage");
  const std::string damaged = R"({"requisites":{"organization":"ООО Газ"},"display_utc_offset_minutes":1.5})";
  write_file(path, damaged);
  // A folder at the temporary name makes the write fail after the damaged file was kept.
  std::filesystem::create_directories(dir / "prefs.json.tmp" / "inside");
  EXPECT_FALSE(Preferences::save(Preferences{}, path));
  EXPECT_EQ(read_file(path), damaged);
  EXPECT_EQ(read_file(bad), damaged);
  std::filesystem::remove_all(dir / "prefs.json.tmp");
  ASSERT_TRUE(Preferences::save(Preferences{}, path));
  EXPECT_EQ(read_file(bad), damaged);
  EXPECT_EQ(read_file(path), default_golden);
}

TEST(Preferences, SaveFailsWhenAFolderStandsInTheWay) {
  TempDir dir;
  const auto path = dir / "prefs.json";
  std::filesystem::create_directories(path / "inside");
  EXPECT_FALSE(Preferences::save(Preferences{}, path));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "prefs.json.tmp"));
}

TEST(Preferences, RoundTripWithProfilesAndAllProfiles) {
  TempDir dir;
  const auto path = dir / "prefs.json";
  Preferences p;
  p.requisites.organization = "ООО \"Газ\"\tсеверный участок";
  p.display_utc_offset_minutes = -300;
  p.default_settings.quality.min_signal.reset();
  devices::CsvMapping m;
  m.time_format = "%d.%m.%Y %H:%M:%S";
  p.profiles.push_back({"u1", "Первый", devices::format::Csv{m}, 0});
  p.profiles.push_back(devices::DeviceProfile::blv_ch4_400());
  ASSERT_TRUE(Preferences::save(p, path));
  EXPECT_EQ(Preferences::load(path), p);
  const auto all = Preferences::all_profiles(p);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], devices::DeviceProfile::blv_ch4_400());
  EXPECT_EQ(all[1].id, "u1");
  EXPECT_EQ(Preferences::all_profiles(Preferences{}).size(), 1u);
}

}  // namespace
}  // namespace olvix::prefs
