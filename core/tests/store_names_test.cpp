// File names: cleaning, the choice of a free name, and the rules for names from outside.
#include "olvix/core/store/names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "support/temp_dir.hpp"

namespace olvix::store {
namespace {

using testing::TempDir;

struct SafeCase {
  std::string_view name;
  std::string_view want;
};

TEST(StoreNames, SafeNameMatchesTable) {
  const SafeCase cases[] = {
      {"a:b?c.jpg", "a_b_c.jpg"},
      {"...", "file"},
      {"   ", "file"},
      {"", "file"},
      {" .x. ", "x"},
      {"\tx", "_x"},  // replaced before trimming, so it stays
      {"Полёт 1.csv", "Полёт 1.csv"},
      {R"(/\:*?"<>|)", "_________"},
      {"a\x7f" "b", "a_b"},
      {"a\xc2\x85" "b", "a_b"},    // U+0085 is a control character here, not white space
      {"a\xc2\x9f" "b", "a_b"},
      {"a\xc2\xa0" "b", "a\xc2\xa0" "b"},  // U+00A0 is kept inside
      {"\xc2\xa0x\xe3\x80\x80", "x"},      // and trimmed at the ends
      {". x", " x"},                       // white space uncovered by the dot trim stays
      {"..", "file"},
      {".hidden", "hidden"},
      {std::string_view("a\0b", 3), "a_b"},
      {"log.csv ", "log.csv"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},  // a broken sequence never reaches a file name
  };
  for (const auto& c : cases) {
    const std::string got = safe_name(c.name);
    EXPECT_EQ(got, c.want) << "name: " << c.name;
    EXPECT_TRUE(is_plain_name(got)) << got;
    EXPECT_TRUE(check_photo_name(got)) << got;
  }
}

struct FreeCase {
  std::vector<std::string_view> present;  // files, or folders when ending in "/"
  std::string_view name;
  std::string_view want;
};

TEST(StoreNames, FreeNameMatchesTable) {
  const FreeCase cases[] = {
      {{"log.csv", "log-2.csv"}, "log.csv", "log-3.csv"},
      {{"log-2.csv"}, "log.csv", "log.csv"},
      {{"photo.jpg/"}, "photo.jpg", "photo-2.jpg"},  // a folder blocks the name too
      {{"README"}, "README", "README-2"},
      {{"a.b.c"}, "a.b.c", "a.b-2.c"},
      {{"x"}, " .x. ", "x-2"},
      {{"file"}, "...", "file-2"},
      {{"LOG.CSV"}, "log.csv", "log.csv"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (std::string_view entry : c.present) {
      if (entry.ends_with('/')) {
        std::filesystem::create_directories(dir / entry.substr(0, entry.size() - 1));
      } else {
        testing::write_file(dir / entry, "x");
      }
    }
    EXPECT_EQ(free_name(dir.path(), c.name), c.want) << "name: " << c.name;
  }
}

TEST(StoreNames, FreeNameTreatsADanglingLinkAsAbsent) {
  TempDir dir;
  std::filesystem::create_symlink(dir / "nowhere", dir / "log.csv");
  EXPECT_EQ(free_name(dir.path(), "log.csv"), "log.csv");
}

struct NameRuleCase {
  std::string_view name;
  bool plain;
  bool photo;
};

TEST(StoreNames, NameRulesMatchTable) {
  const NameRuleCase cases[] = {
      {"IMG_0001.JPG", true, true},
      {"", false, true},  // the empty photo name names the photos folder itself
      {"a/b.jpg", false, false},
      {"a\\b.jpg", true, false},
      {".hidden.jpg", true, false},
      {".", false, false},
      {"..", false, false},
      {"../x", false, false},
      {"/etc/passwd", false, false},
      {std::string_view("a.jpg\0.png", 10), false, false},
      {" log.csv", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_plain_name(c.name), c.plain) << "name: " << c.name;
    auto photo = check_photo_name(c.name);
    EXPECT_EQ(photo.has_value(), c.photo) << "photo: " << c.name;
    if (!photo) {
      EXPECT_EQ(photo.error().kind, StoreError::Kind::invalid);
      EXPECT_EQ(photo.error().text, "Неверное имя снимка.");
    }
  }
}

}  // namespace
}  // namespace olvix::store
