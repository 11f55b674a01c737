#include "olvix/maps/store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/archive.hpp"
#include "support/temp_dir.hpp"

namespace olvix::maps {
namespace {

using store::MapStore;
namespace t = maps::testing;
namespace fs = std::filesystem;

// An archive whose every tile of zoom 0..4 holds `label`.
std::string region(const std::string& label, std::array<double, 4> bounds = {-180, -85, 180, 85},
                   std::uint8_t min_zoom = 0, std::uint8_t max_zoom = 4) {
  t::ArchiveSpec spec;
  spec.bounds = bounds;
  spec.min_zoom = min_zoom;
  spec.max_zoom = max_zoom;
  for (std::uint8_t z = 0; z <= 4; ++z)
    for (std::uint32_t x = 0; x < (1u << z); ++x)
      for (std::uint32_t y = 0; y < (1u << z); ++y) spec.tiles.push_back({t::tile_id(z, x, y), label});
  return t::make_archive(spec);
}

std::string text_of(const pmtiles::Result<pmtiles::Tile>& got) {
  if (!got) return "error: " + got.error().text();
  if (!*got) return "<none>";
  return std::string((*got)->begin(), (*got)->end());
}

std::vector<std::string> ids(const MapStore& s) {
  std::vector<std::string> out;
  for (const auto& r : s.installed()) out.push_back(r.id);
  return out;
}

std::shared_ptr<const pmtiles::Pmtiles> held(const MapStore& s, std::string_view id) {
  for (const auto& [rid, archive] : s.regions())
    if (rid == id) return archive;
  return nullptr;
}

TEST(MapStoreScan, ListsOnlyPmtilesFilesThatOpen) {
  olvix::testing::TempDir dir;
  olvix::testing::write_file(dir / "a.pmtiles", region("a"));
  olvix::testing::write_file(dir / "b.part", region("b"));
  olvix::testing::write_file(dir / "catalog.json", "{}");
  olvix::testing::write_file(dir / "c.PMTILES", region("c"));
  olvix::testing::write_file(dir / "x.pmtiles", "not a map at all");
  olvix::testing::write_file(dir / ".pmtiles", region("dot"));
  olvix::testing::write_file(dir / "B.pmtiles", region("B"));
  olvix::testing::write_file(dir / "d.e.pmtiles", region("de"));
  fs::create_directories(dir / "folder.pmtiles");
  auto s = MapStore::open(std::nullopt, dir.path());
  EXPECT_EQ(ids(*s), (std::vector<std::string>{"B", "a", "d.e"}));
  EXPECT_FALSE(s->has_overview());
}

TEST(MapStoreScan, MissingFolderListsNothing) {
  olvix::testing::TempDir dir;
  auto s = MapStore::open(dir / "nothing.pmtiles", dir / "no" / "folder");
  EXPECT_TRUE(s->installed().empty());
  EXPECT_FALSE(s->has_overview());
}

TEST(MapStoreInstalled, WritesItsJson) {
  olvix::testing::TempDir dir;
  const std::string bytes = region("a", {30.5, 50.25, 40, 60}, 0, 4);
  olvix::testing::write_file(dir / "a.pmtiles", bytes);
  auto s = MapStore::open(std::nullopt, dir.path());
  auto list = s->installed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(json::to_text(list[0]),
            "{\"id\":\"a\",\"size\":" + std::to_string(bytes.size()) + ",\"bounds\":[30.5,50.25,40.0,60.0],\"max_zoom\":4}");
  // Deleted behind the store's back: still listed, with size 0, until the next rescan.
  fs::remove(dir / "a.pmtiles");
  list = s->installed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size, 0u);
  s->rescan();
  EXPECT_TRUE(s->installed().empty());
}

TEST(MapStoreTile, LayersKeepApart) {
  olvix::testing::TempDir dir;
  olvix::testing::write_file(dir / "base.pmtiles", region("base", {-180, -85, 180, 85}, 0, 2));
  fs::create_directories(dir / "maps");
  olvix::testing::write_file(dir / "maps" / "r.pmtiles", region("region"));
  auto s = MapStore::open(dir / "base.pmtiles", dir / "maps");
  ASSERT_TRUE(s->has_overview());
  EXPECT_EQ(ids(*s), std::vector<std::string>{"r"});  // the base map is never listed
  EXPECT_EQ(text_of(s->tile(false, 1, 0, 0)), "base");
  EXPECT_EQ(text_of(s->tile(true, 1, 0, 0)), "region");
  // Overview at a zoom outside the base map's range: nothing, and the file is not read.
  const auto reads = s->overview()->reads();
  EXPECT_EQ(text_of(s->tile(false, 3, 0, 0)), "<none>");
  EXPECT_EQ(s->overview()->reads(), reads);
}

TEST(MapStoreTile, NoBaseMapAnswersNothing) {
  olvix::testing::TempDir dir;
  olvix::testing::write_file(dir / "r.pmtiles", region("region"));
  auto s = MapStore::open(std::nullopt, dir.path());
  EXPECT_EQ(text_of(s->tile(false, 0, 0, 0)), "<none>");
  EXPECT_EQ(text_of(s->tile(true, 0, 0, 0)), "region");
}

TEST(MapStoreTile, BoxOverlapIsStrict) {
  // Tile 2/1/1 spans longitudes -90..0 and latitudes 0..66.51.
  const auto box = store::tile_box(2, 1, 1);
  EXPECT_DOUBLE_EQ(box[0], -90);
  EXPECT_DOUBLE_EQ(box[2], 0);
  EXPECT_NEAR(box[1], 0, 1e-12);
  EXPECT_NEAR(box[3], 66.51326044311186, 1e-9);
  olvix::testing::TempDir dir;
  // A region east of the tile whose west edge is the tile's east edge: touches only.
  olvix::testing::write_file(dir / "east.pmtiles", region("east", {0, 10, 20, 20}));
  auto s = MapStore::open(std::nullopt, dir.path());
  const auto reads = held(*s, "east")->reads();
  EXPECT_EQ(text_of(s->tile(true, 2, 1, 1)), "<none>");
  EXPECT_EQ(held(*s, "east")->reads(), reads);  // never asked
  EXPECT_EQ(text_of(s->tile(true, 2, 2, 1)), "east");
}

TEST(MapStoreTile, FirstServingRegionWins) {
  olvix::testing::TempDir dir;
  // "a" has tiles of zoom 0..4 only at x 0 of zoom 4; "b" has all of them.
  t::ArchiveSpec sparse;
  sparse.tiles = {{t::tile_id(4, 0, 0), "a"}};
  olvix::testing::write_file(dir / "a.pmtiles", t::make_archive(sparse));
  olvix::testing::write_file(dir / "b.pmtiles", region("b"));
  auto s = MapStore::open(std::nullopt, dir.path());
  auto b = held(*s, "b");
  const auto reads = b->reads();
  EXPECT_EQ(text_of(s->tile(true, 4, 0, 0)), "a");
  EXPECT_EQ(b->reads(), reads);  // a had it: b never asked
  EXPECT_EQ(text_of(s->tile(true, 4, 1, 0)), "b");
  EXPECT_GT(b->reads(), reads);
}

TEST(MapStoreTile, ErrorOfFirstServingRegionIsTheAnswer) {
  olvix::testing::TempDir dir;
  // "a": a root pointing to a leaf directory that is not decodable.
  t::Sections broken;
  broken.header.internal_compression = 1;
  broken.header.tile_compression = 1;
  broken.root = t::encode_directory_plain(std::vector<pmtiles::Entry>{{0, 0, 3, 0}});
  broken.leaves = "\x05\x01\x01";
  olvix::testing::write_file(dir / "a.pmtiles", t::assemble(broken));
  olvix::testing::write_file(dir / "b.pmtiles", region("b"));
  auto s = MapStore::open(std::nullopt, dir.path());
  ASSERT_EQ(ids(*s).size(), 2u);
  auto got = s->tile(true, 1, 0, 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, pmtiles::PmtilesError::Kind::corrupt);
  EXPECT_EQ(ids(*s).size(), 2u);  // the store keeps the archive
}

TEST(MapStoreForget, DropsTheIdButRunningLookupsKeepTheirHold) {
  olvix::testing::TempDir dir;
  olvix::testing::write_file(dir / "a.pmtiles", region("a"));
  auto s = MapStore::open(std::nullopt, dir.path());
  auto hold = held(*s, "a");
  s->forget("zzz");
  EXPECT_EQ(ids(*s), std::vector<std::string>{"a"});
  s->forget("a");
  EXPECT_TRUE(ids(*s).empty());
  EXPECT_EQ(text_of(s->tile(true, 0, 0, 0)), "<none>");
  auto still = hold->tile(0, 0, 0);
  EXPECT_EQ(text_of(still), "a");
}

TEST(MapStoreStress, LookupsWhileRescanningAndForgetting) {
  olvix::testing::TempDir dir;
  for (const char* id : {"a", "b", "c"}) olvix::testing::write_file(dir / (std::string(id) + ".pmtiles"), region(id));
  auto s = MapStore::open(std::nullopt, dir.path());
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&, r] {
      for (int round = 0; round < 2000 && !stop; ++round) {
        const std::uint8_t z = static_cast<std::uint8_t>((round + r) % 5);
        const std::uint32_t n = 1u << z;
        auto got = s->tile(true, z, static_cast<std::uint32_t>(round) % n, static_cast<std::uint32_t>(round / 3) % n);
        const std::string text = text_of(got);
        if (text != "a" && text != "b" && text != "c" && text != "<none>") ++bad;
        (void)s->installed();
      }
    });
  std::thread writer([&] {
    for (int round = 0; round < 200; ++round) {
      s->forget(round % 2 ? "a" : "b");
      s->rescan();
    }
    stop = true;
  });
  writer.join();
  for (auto& th : readers) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(ids(*s), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace olvix::maps
