// Where the program finds its resources: the install prefix above its executable, nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "olvix/app/resource_dir.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using olvix::app::resource_dir_of;
using olvix::testing::TempDir;
using olvix::testing::write_file;

TEST(ResourceDir, IsTheSharedFolderOfTheInstallPrefix) {
  TempDir prefix;
  write_file(prefix / "bin/corvanti-olvix", "");
  write_file(prefix / "share/corvanti-olvix/EULA-ru.txt", "Соглашение");
  EXPECT_EQ(resource_dir_of(prefix / "bin/corvanti-olvix"), prefix / "share/corvanti-olvix");
  // Any executable name in the prefix's bin: the automation build lies beside the release one.
  EXPECT_EQ(resource_dir_of(prefix / "bin/corvanti-olvix-automation"), prefix / "share/corvanti-olvix");
}

TEST(ResourceDir, NoneWithoutThatFolder) {
  struct Case {
    const char* what;
    const char* layout;  // a file created under the prefix, or none
    const char* executable;
  };
  const Case cases[] = {
      {"nothing installed", nullptr, "bin/corvanti-olvix"},
      {"the resources beside the executable", "bin/resources/EULA-ru.txt", "bin/corvanti-olvix"},
      {"another program's folder", "share/other/EULA-ru.txt", "bin/corvanti-olvix"},
      {"a file where the folder should be", "share/corvanti-olvix", "bin/corvanti-olvix"},
      {"the folder one level too high", "corvanti-olvix/EULA-ru.txt", "bin/corvanti-olvix"},
  };
  for (const auto& c : cases) {
    TempDir prefix;
    if (c.layout) write_file(prefix / c.layout, "x");
    EXPECT_EQ(resource_dir_of(prefix / c.executable), std::nullopt) << c.what;
  }
}

TEST(ResourceDir, NoneForARelativeExecutablePath) {
  // A relative path would make the answer depend on the working folder.
  TempDir prefix;
  write_file(prefix / "share/corvanti-olvix/EULA-ru.txt", "x");
  const auto saved = fs::current_path();
  fs::current_path(prefix.path());
  const auto found = resource_dir_of("bin/corvanti-olvix");
  fs::current_path(saved);
  EXPECT_EQ(found, std::nullopt);
}

}  // namespace
