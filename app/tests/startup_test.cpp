// The start-up's pure decisions: the data directory, fitting the window, opening the state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "olvix/app/data_dir.hpp"
#include "olvix/app/fit.hpp"
#include "olvix/app/state.hpp"
#include "support/temp_dir.hpp"

namespace olvix::app {
namespace {

TEST(DataDir, FollowsXdgThenHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::optional<std::string> dir;
  };
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/ru.corvanti.olvix"},
      {std::nullopt, "/home/u", "/home/u/.local/share/ru.corvanti.olvix"},
      {"", "/home/u", "/home/u/.local/share/ru.corvanti.olvix"},
      {"relative/data", "/home/u", "/home/u/.local/share/ru.corvanti.olvix"},
      {"/x/data", std::nullopt, "/x/data/ru.corvanti.olvix"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"relative", "relative-home", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto dir = data_dir(Environment{c.xdg, c.home});
    if (c.dir) {
      ASSERT_TRUE(dir) << *c.dir;
      EXPECT_EQ(dir->string(), *c.dir);
    } else {
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error(), "unknown path");
    }
  }
}

FitQuery query(double work_w, double work_h, double monitor_scale, double inner_w, double inner_h,
               std::optional<double> window_scale) {
  return FitQuery{FitQuery::Monitor{work_w, work_h, monitor_scale}, inner_w, inner_h, window_scale, window_scale};
}

TEST(FitToScreen, MaximizesOnlyWhatDoesNotFit) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    FitQuery q;
    Fit fit;
  };
  const Case cases[] = {
      {"1920x1080, panels take 32", query(1920, 1048, 1, 1440, 900, 1), Fit::keep},
      {"1366x768", query(1366, 768, 1, 1440, 900, 1), Fit::maximize},
      {"1600x1000 with a work area of 1600x952", query(1600, 952, 1, 1440, 900, 1), Fit::maximize},
      {"exactly 60 to spare", query(1500, 960, 1, 1440, 900, 1), Fit::keep},
      {"59 in width", query(1499, 960, 1, 1440, 900, 1), Fit::maximize},
      {"59 in height", query(1500, 959, 1, 1440, 900, 1), Fit::maximize},
      {"scale 2, work area equal to the window", query(2880, 1800, 2, 2880, 1800, 2), Fit::maximize},
      {"scale 2 with room", query(3840, 2160, 2, 2880, 1800, 2), Fit::keep},
      {"window scale unknown: the monitor's", query(3840, 2160, 2, 2880, 1800, std::nullopt), Fit::keep},
      {"NaN work area", query(nan, 1048, 1, 1440, 900, 1), Fit::maximize},
      {"NaN inner size", query(1920, 1048, 1, nan, 900, 1), Fit::maximize},
      {"NaN scale", query(1920, 1048, 1, 1440, 900, nan), Fit::maximize},
      {"zero monitor scale", query(1920, 1048, 0, 1440, 900, 1), Fit::keep},
      {"no monitor", FitQuery{std::nullopt, 1440, 900, 1, 1}, Fit::keep},
      {"no inner size", FitQuery{FitQuery::Monitor{100, 100, 1}, std::nullopt, 900, 1, 1}, Fit::keep},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_to_screen(c.q), c.fit) << c.what;
}

TEST(FitToScreen, AsksTheTwoScalesSeparately) {
  FitQuery q = query(1500, 960, 1, 1440, 1800, 1);
  q.scale_for_height = 2;  // the height's own query says 2: 900 logical
  EXPECT_EQ(fit_to_screen(q), Fit::keep);
  q.scale_for_height = std::nullopt;  // falls back to the monitor's 1: 1800 logical
  EXPECT_EQ(fit_to_screen(q), Fit::maximize);
}

TEST(AppStateNew, APlainFileNamedStoreFailsWithTheStoreText) {
  testing::TempDir dir;
  testing::write_file(dir / "store", "not a folder");
  auto state = AppState::new_(dir.path());
  ASSERT_FALSE(state);
  EXPECT_TRUE(state.error().starts_with("Ошибка доступа к хранилищу: ")) << state.error();
  EXPECT_GT(state.error().size(), std::string_view("Ошибка доступа к хранилищу: ").size());
}

TEST(AppStateNew, OpensWithoutTouchingPrefs) {
  testing::TempDir dir;
  auto state = AppState::new_(dir / "fresh");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ((*state)->prefs_path, dir / "fresh" / "prefs.json");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "fresh" / "store"));
  EXPECT_FALSE(std::filesystem::exists(dir / "fresh" / "prefs.json"));
}

}  // namespace
}  // namespace olvix::app
