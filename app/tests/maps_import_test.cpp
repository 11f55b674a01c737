// Region import from files: checks, checksums from a neighbouring regions.json, the error
// lines, and the refusal while the same region downloads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "olvix/app/commands/maps.hpp"
#include "support/maps_fixture.hpp"

namespace olvix::app::commands::maps {
namespace {

namespace fs = std::filesystem;
using olvix::testing::MapsFixture;
using olvix::testing::read_file;
using olvix::testing::write_file;

CatalogRegion entry(std::string file, std::string sha) {
  CatalogRegion r;
  r.id = "whatever";
  r.name = "N";
  r.district = "D";
  r.file = std::move(file);
  r.size = 1;
  r.sha256 = std::move(sha);
  r.bounds = {0, 0, 1, 1};
  return r;
}

struct ImportFixture : MapsFixture {
  fs::path drive = dir / "drive";
  std::string a = olvix::testing::maps_region_archive("a");
  std::string b = olvix::testing::maps_region_archive("b");
  Answer run(std::vector<std::string> paths) { return maps_import(*maps, paths); }
  std::string served(std::string_view id) {
    for (const auto& [rid, archive] : maps->store->regions())
      if (rid == id) {
        auto t = archive->tile(0, 0, 0);
        return t && *t ? std::string((*t)->begin(), (*t)->end()) : "";
      }
    return "<not listed>";
  }
};

TEST(MapsImport, EmptyListRescansAndAnswersTheState) {
  ImportFixture f;
  write_file(f.folder / "late.pmtiles", f.a);
  const Answer answer = f.run({});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(MapsFixture::state_json(answer)["installed"][0]["id"], "late");
}

TEST(MapsImport, InstallsCopiesNamedByTheStem) {
  ImportFixture f;
  write_file(f.drive / "one" / "reg.pmtiles", f.a);
  write_file(f.drive / "two" / "reg.map", f.b);
  write_file(f.drive / "plain", f.a);
  write_file(f.drive / "x.y.pmtiles", f.b);
  const Answer answer = f.run({(f.drive / "one" / "reg.pmtiles").string(), (f.drive / "two" / "reg.map").string(),
                               (f.drive / "plain").string(), (f.drive / "x.y.pmtiles").string()});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(f.installed_ids(), (std::vector<std::string>{"plain", "reg", "x.y"}));
  EXPECT_EQ(f.served("reg"), "b");  // the later of the same stem
  EXPECT_TRUE(fs::exists(f.drive / "one" / "reg.pmtiles"));  // copied, never moved
  EXPECT_FALSE(fs::exists(f.folder / "reg.part"));
}

TEST(MapsImport, SecondOfThreeFailsTheOthersInstall) {
  ImportFixture f;
  write_file(f.drive / "first.pmtiles", f.a);
  write_file(f.drive / "notes.txt", "not a map");
  write_file(f.drive / "third.pmtiles", f.b);
  const Answer answer = f.run({(f.drive / "first.pmtiles").string(), (f.drive / "notes.txt").string(),
                               (f.drive / "third.pmtiles").string()});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Не все карты удалось поставить:\nnotes.txt: " + (f.drive / "notes.txt").string() +
                                " — не файл карты PMTiles версии 3");
  EXPECT_EQ(f.installed_ids(), (std::vector<std::string>{"first", "third"}));
}

TEST(MapsImport, ChecksumFromTheNeighbouringCatalog) {
  struct Case {
    const char* name;
    std::optional<std::string> regions_json;  // nullopt: none
    bool installs;
  };
  const std::string a = olvix::testing::maps_region_archive("a");
  std::string upper = olvix::testing::maps_sha256(a);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases = {
      {"no regions.json", std::nullopt, true},
      {"matching", olvix::testing::maps_catalog_text("2026-01-01", {entry("r.pmtiles", olvix::testing::maps_sha256(a))}), true},
      {"upper case", olvix::testing::maps_catalog_text("2026-01-01", {entry("r.pmtiles", upper)}), true},
      {"another checksum", olvix::testing::maps_catalog_text("2026-01-01", {entry("r.pmtiles", std::string(64, '0'))}), false},
      {"names other files only", olvix::testing::maps_catalog_text("2026-01-01", {entry("s.pmtiles", std::string(64, '0'))}), true},
      {"not a catalog", std::string("{\"built\":1}"), true},
      {"first entry of the name counts",
       olvix::testing::maps_catalog_text("2026-01-01", {entry("r.pmtiles", std::string(64, '0')),
                                                        entry("r.pmtiles", olvix::testing::maps_sha256(a))}),
       false},
  };
  for (const auto& c : cases) {
    ImportFixture f;
    write_file(f.folder / "r.pmtiles", f.b);  // an older installed version
    f.maps->store->rescan();
    write_file(f.drive / "r.pmtiles", a);
    if (c.regions_json) write_file(f.drive / "regions.json", *c.regions_json);
    const Answer answer = f.run({(f.drive / "r.pmtiles").string()});
    if (c.installs) {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      EXPECT_EQ(f.served("r"), "a") << c.name;
    } else {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), "Не все карты удалось поставить:\nr.pmtiles: не сходится контрольная сумма — файл повреждён")
          << c.name;
      EXPECT_FALSE(fs::exists(f.folder / "r.part")) << c.name;
      EXPECT_EQ(f.served("r"), "b") << c.name;  // the older file stays and is served again
    }
  }
}

TEST(MapsImport, ItsOwnInstalledFileReplacesItself) {
  ImportFixture f;
  write_file(f.folder / "r.pmtiles", f.a);
  f.maps->store->rescan();
  const Answer answer = f.run({(f.folder / "r.pmtiles").string()});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(read_file(f.folder / "r.pmtiles"), f.a);
  EXPECT_EQ(f.served("r"), "a");
}

TEST(MapsImport, NamesFollowTheLastComponent) {
  ImportFixture f;
  write_file(f.drive / "r.pmtiles", f.a);
  // A trailing separator or "." step is passed over for the name; a path ending in ".." or
  // the root has no name and is skipped without a line.
  const Answer answer = f.run({(f.drive / "r.pmtiles").string() + "/", (f.drive / "..").string(), "/"});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Не все карты удалось поставить:\nr.pmtiles: не удалось прочитать ")) << answer.error();
  EXPECT_EQ(std::count(answer.error().begin(), answer.error().end(), '\n'), 1) << "one line only: " << answer.error();
}

TEST(MapsImport, ReadOnlySourceLeavesAWritablePartWhenTheRenameFails) {
  ImportFixture f;
  write_file(f.drive / "r.pmtiles", f.a);
  ASSERT_EQ(chmod((f.drive / "r.pmtiles").c_str(), 0444), 0);
  // The installed name is taken by a folder with something in it: the rename fails.
  write_file(f.folder / "r.pmtiles" / "keep", "x");
  const Answer answer = f.run({(f.drive / "r.pmtiles").string()});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Не все карты удалось поставить:\nr.pmtiles: ")) << answer.error();
  EXPECT_TRUE(answer.error().ends_with(")")) << "the system's text: " << answer.error();
  struct stat st {};
  ASSERT_EQ(stat((f.folder / "r.part").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_EQ(read_file(f.folder / "r.part"), f.a);
}

TEST(MapsImport, RefusedWhileTheSameRegionDownloads) {
  ImportFixture f;
  write_file(f.folder / "r.part", "growing");
  write_file(f.folder / "r.pmtiles", f.b);
  f.maps->store->rescan();
  {
    std::lock_guard guard(f.maps->downloads_mutex);
    f.maps->downloads.emplace("r", std::make_shared<std::atomic<bool>>(false));
  }
  write_file(f.drive / "r.pmtiles", f.a);
  write_file(f.drive / "s.pmtiles", f.a);
  const Answer answer = f.run({(f.drive / "r.pmtiles").string(), (f.drive / "s.pmtiles").string()});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Не все карты удалось поставить:\nr.pmtiles: Эта карта уже скачивается.");
  EXPECT_EQ(read_file(f.folder / "r.part"), "growing");
  EXPECT_EQ(read_file(f.folder / "r.pmtiles"), f.b);
  EXPECT_EQ(f.installed_ids(), (std::vector<std::string>{"r", "s"}));
  EXPECT_TRUE(f.maps->imports.empty());
}

}  // namespace
}  // namespace olvix::app::commands::maps
