// The writers and readers must not follow the C locale: GTK sets the user's, and a Russian
// locale writes decimal commas.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>

#include "olvix/core/devices/flight.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/settings.hpp"
#include "support/temp_dir.hpp"

namespace olvix {
namespace {

// Switches to ru_RU.UTF-8, compiling it into a temporary folder when the system lacks it.
class RussianLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "ru_RU.UTF-8")) return;
    const std::string command = "localedef -i ru_RU -f UTF-8 " + (dir_.path() / "ru_RU.UTF-8").string() + " 2>/dev/null";
    if (std::system(command.c_str()) == 0) {
      setenv("LOCPATH", dir_.path().c_str(), 1);
      if (std::setlocale(LC_ALL, "ru_RU.UTF-8")) return;
    }
    GTEST_SKIP() << "ru_RU.UTF-8 cannot be made here";
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  testing::TempDir dir_;
};

TEST_F(RussianLocale, NumbersKeepTheirDecimalPoint) {
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(json::number_text(0.5), "0.5");
  EXPECT_EQ(json::number_text(1.5e-7), "1.5e-7");
  settings::AnalysisSettings s;
  s.levels.elevated = 12.25;
  const std::string text = json::to_text(s, json::Layout::indented);
  EXPECT_NE(text.find("\"elevated\": 12.25"), std::string::npos);
  auto back = json::from_text<settings::AnalysisSettings>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->levels.elevated, 12.25);

  // Log cells: the point is the decimal separator whatever the locale says, the comma only on
  // the second try.
  const std::pair<std::string_view, std::optional<double>> cells[] = {
      {"55.75", 55.75}, {" 55,75 ", 55.75}, {"-0.5e-3", -0.0005}, {"1,5,0", std::nullopt}, {"inf", std::nullopt},
  };
  for (const auto& [cell, want] : cells) EXPECT_EQ(devices::number(cell), want) << cell;
}

}  // namespace
}  // namespace olvix
