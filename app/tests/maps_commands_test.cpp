// The `pmt` scheme, the catalog in force, the maps state and the short map commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "support/archive.hpp"
#include "support/maps_fixture.hpp"
#include "support/memory_limit.hpp"

namespace olvix::app::commands::maps {
namespace {

namespace fs = std::filesystem;
using olvix::testing::MapsFixture;
using olvix::testing::read_file;
using olvix::testing::write_file;

CatalogRegion region(std::string id, std::string sha = std::string(64, 'a')) {
  CatalogRegion r;
  r.id = id;
  r.name = "Регион " + id;
  r.district = "Центральный";
  r.file = id + ".pmtiles";
  r.size = 100;
  r.sha256 = std::move(sha);
  r.bounds = {30, 50, 40, 60};
  return r;
}

// ---- tile_response ----

TEST(MapsTileResponse, PathTable) {
  MapsFixture f;
  write_file(f.dir / "base.pmtiles", olvix::testing::maps_region_archive("base", {0, 0, 90, 60}));
  write_file(f.folder / "r.pmtiles", olvix::testing::maps_region_archive("detail"));
  auto maps = Maps::open(f.dir / "base.pmtiles", f.folder);
  struct Case {
    const char* path;
    int status;
    const char* body;  // nullptr: empty
  };
  const Case cases[] = {
      {"/overview/2/2/1", 200, "base"},
      {"/overview/2/2/1/", 200, "base"},
      {"//overview/2/2/1//", 200, "base"},
      {"/overview/2/2", 404, nullptr},
      {"/overview/2/2/1/1", 404, nullptr},
      {"/Overview/2/2/1", 404, nullptr},
      {"/regions/2/2/1", 404, nullptr},
      {"", 404, nullptr},
      {"/", 404, nullptr},
      {"/detail/+2/0/0", 200, "detail"},
      {"/detail/002/0/0", 200, "detail"},
      {"/detail/-2/0/0", 400, nullptr},
      {"/detail/2/0/0.pbf", 400, nullptr},
      {"/detail/256/0/0", 400, nullptr},
      {"/detail//0/0", 400, nullptr},
      {"/detail/2/ 0/0", 400, nullptr},
      {"/detail/2/0.5/0", 400, nullptr},
      {"/detail/2/++0/0", 400, nullptr},
      {"/detail/2/4294967296/0", 400, nullptr},
      {"/detail/%32/0/0", 400, nullptr},
      {"/detail/40/0/0", 200, nullptr},
      {"/detail/2/4294967295/0", 200, nullptr},
      {"/overview/2/0/0", 200, nullptr},  // outside the base map's bounds
      {"/overview/3/4/2", 200, nullptr},  // above its zoom range
  };
  for (const auto& c : cases) {
    const auto r = tile_response(*maps, c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    const std::string body(r.body.begin(), r.body.end());
    EXPECT_EQ(body, c.body ? c.body : "") << c.path;
    ASSERT_FALSE(r.headers.empty()) << c.path;
    EXPECT_EQ(r.headers.back(), (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "*"})) << c.path;
    if (c.body) {
      ASSERT_EQ(r.headers.size(), 2u) << c.path;
      EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Content-Type", "application/x-protobuf"}));
    } else {
      EXPECT_EQ(r.headers.size(), 1u) << c.path;
    }
  }
}

TEST(MapsTileResponse, NoBaseMapAndCorruptRegion) {
  MapsFixture f;
  // A region whose root points to a leaf that is not decodable.
  olvix::maps::testing::Sections broken;
  broken.header.internal_compression = 1;
  broken.root = olvix::maps::testing::encode_directory_plain(std::vector<olvix::maps::pmtiles::Entry>{{0, 0, 3, 0}});
  broken.leaves = "\x05\x01\x01";
  write_file(f.folder / "bad.pmtiles", olvix::maps::testing::assemble(broken));
  f.maps->store->rescan();
  EXPECT_EQ(tile_response(*f.maps, "/overview/0/0/0").status, 200);
  EXPECT_TRUE(tile_response(*f.maps, "/overview/0/0/0").body.empty());
  EXPECT_EQ(tile_response(*f.maps, "/detail/1/0/0").status, 500);
}

TEST(MapsTileResponse, AllocationFailureAnswersTheLookupFailure) {
  if (!olvix::maps::testing::address_limit_works) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  namespace mt = olvix::maps::testing;
  MapsFixture f;
  // One region whose tile at 0/0/0 states 300 MB; the file is sparse past its directory, so
  // the range is inside the file while the disk holds almost nothing.
  constexpr std::uint32_t huge_tile = 300'000'000;
  mt::Sections s;
  s.header.internal_compression = 1;
  s.header.tile_compression = 1;
  s.root = mt::encode_directory_plain(std::vector<olvix::maps::pmtiles::Entry>{{0, 0, huge_tile, 1}});
  const fs::path path = f.folder / "huge.pmtiles";
  write_file(path, mt::assemble(s));
  fs::resize_file(path, fs::file_size(path) + huge_tile);
  f.maps->store->rescan();
  ASSERT_EQ(f.maps->store->regions().size(), 1u);
  // Under a limit of 200 MB more address space the tile's buffer cannot be made: the answer
  // is the lookup failure, and the next request is answered as usual.
  auto run = mt::run_with_address_limit(200'000'000, [&] {
    const auto failed = tile_response(*f.maps, "/detail/0/0/0");
    if (failed.status != 500 || !failed.body.empty()) return 1;
    if (failed.headers.empty() || failed.headers.back().first != "Access-Control-Allow-Origin") return 2;
    const auto next = tile_response(*f.maps, "/detail/1/0/0");
    return next.status == 200 && next.body.empty() ? 0 : 3;
  });
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->exited) << "the child ended on the failed allocation";
  EXPECT_EQ(run->status, 0);
}

// ---- catalogs ----

TEST(MapsCatalog, BuiltInHasTheEightySixRegions) {
  auto catalog = read_catalog(built_in_catalog_text());
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->built, "2026-09-24");
  ASSERT_EQ(catalog->regions.size(), 86u);
  std::vector<std::pair<std::string, int>> districts;
  std::set<std::string> ids;
  for (const auto& r : catalog->regions) {
    if (districts.empty() || districts.back().first != r.district) districts.emplace_back(r.district, 0);
    ++districts.back().second;
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    EXPECT_TRUE(is_plain_file_name(r.id)) << r.id;
    EXPECT_EQ(r.file, r.id + ".pmtiles");
    EXPECT_EQ(r.sha256.size(), 64u);
  }
  const std::vector<std::pair<std::string, int>> want = {
      {"Центральный", 17}, {"Северо-Западный", 10}, {"Южный", 11},   {"Северо-Кавказский", 7},
      {"Приволжский", 14}, {"Уральский", 6},        {"Сибирский", 10}, {"Дальневосточный", 11}};
  EXPECT_EQ(districts, want);
  for (const auto& r : catalog->regions) {
    if (r.id == "ingushetia") { EXPECT_EQ(r.size, 7'851'181u); }
    if (r.id == "yakutia") { EXPECT_EQ(r.size, 471'630'969u); }
    if (r.id == "chukotka") {
      EXPECT_EQ(r.bounds[0], -180.05);
      EXPECT_EQ(r.bounds[2], 180.05);
    }
    if (r.id == "moscow") { EXPECT_EQ(r.name, "Москва и Московская область"); }
    if (r.id == "north-ossetia") { EXPECT_EQ(r.name, "Республика Северная Осетия — Алания"); }
  }
  EXPECT_EQ(catalog->regions.front().id, "belgorod");
  EXPECT_EQ(catalog->regions.back().id, "chukotka");
}

TEST(MapsCatalog, StoredCatalogTable) {
  const std::string good_region = R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":5,"sha256":"ab","bounds":[1,2,3,4],"maxzoom":14})";
  auto with = [](const std::string& built, const std::string& region_json) {
    return R"({"version":1,"built":")" + built + R"(","regions":[)" + region_json + "]}";
  };
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // nullopt: no file
    bool in_force;                      // the stored one
  };
  const std::vector<Case> cases = {
      {"absent", std::nullopt, false},
      {"built equal", with("2026-09-24", good_region), true},
      {"a day earlier", with("2026-09-23", good_region), false},
      {"later", with("2027-01-01", good_region), true},
      {"no sha256 in a region",
       with("2027-01-01", R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":5,"bounds":[1,2,3,4]})"),
       false},
      {"trailing text", with("2027-01-01", good_region) + " x", false},
      {"trailing white space", with("2027-01-01", good_region) + " \n", true},
      {"duplicate key", R"({"built":"2027-01-01","built":"2027-01-02","regions":[]})", false},
      {"size 1.0",
       with("2027-01-01", R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":1.0,"sha256":"ab","bounds":[1,2,3,4]})"),
       false},
      {"size negative",
       with("2027-01-01", R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":-1,"sha256":"ab","bounds":[1,2,3,4]})"),
       false},
      {"size 2^64-1",
       with("2027-01-01",
            R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":18446744073709551615,"sha256":"ab","bounds":[1,2,3,4]})"),
       true},
      {"five bounds",
       with("2027-01-01", R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":5,"sha256":"ab","bounds":[1,2,3,4,5]})"),
       false},
      {"bounds of text",
       with("2027-01-01", R"({"id":"x","name":"X","district":"D","file":"x.pmtiles","size":5,"sha256":"ab","bounds":[1,2,3,"4"]})"),
       false},
      {"not UTF-8", with("2027-01-01", good_region).replace(30, 1, "\xff"), false},
      {"empty file", "", false},
      {"an array", "[]", false},
  };
  for (const auto& c : cases) {
    MapsFixture f;
    if (c.stored) write_file(f.folder / "catalog.json", *c.stored);
    const Catalog catalog = load_catalog(*f.maps->store);
    if (c.in_force) {
      EXPECT_EQ(catalog.regions.size(), 1u) << c.name;
      if (!catalog.regions.empty()) {
        EXPECT_EQ(catalog.regions[0].id, "x") << c.name;
      }
    } else {
      EXPECT_EQ(catalog.built, "2026-09-24") << c.name;
      EXPECT_EQ(catalog.regions.size(), 86u) << c.name;
    }
  }
}

TEST(MapsState, KeysInOrder) {
  MapsFixture f;
  write_file(f.folder / "catalog.json",
             olvix::testing::maps_catalog_text("2030-01-01", {region("a")}, R"("version":1,"source":"s")"));
  const std::string archive = olvix::testing::maps_region_archive("a", {30, 50, 40, 60});
  write_file(f.folder / "a.pmtiles", archive);
  f.maps->store->rescan();
  {
    std::lock_guard guard(f.maps->downloads_mutex);
    f.maps->downloads.emplace("b", std::make_shared<std::atomic<bool>>(false));
  }
  const auto answer = maps_state(*f.maps);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer,
            R"({"catalog":{"built":"2030-01-01","regions":[{"id":"a","name":"Регион a","district":"Центральный","file":"a.pmtiles","size":100,"sha256":")" +
                std::string(64, 'a') + R"(","bounds":[30.0,50.0,40.0,60.0]}]},"installed":[{"id":"a","size":)" +
                std::to_string(archive.size()) + R"(,"bounds":[30.0,50.0,40.0,60.0],"max_zoom":2}],"downloading":["b"],"has_overview":false,"folder":")" +
                f.folder.string() + R"("})");
}

// The catalog in force is parsed once for each text of catalog.json: the same object answers
// until the file changes, and a change of any kind (also one of the same length, made within
// one tick of the file clock) is seen by the next state.
TEST(MapsState, TheCatalogInForceIsParsedOnceAndFollowsTheFile) {
  MapsFixture f;
  const auto built_in = state_of(*f.maps).catalog;
  ASSERT_EQ(built_in->regions.size(), 86u);
  EXPECT_EQ(state_of(*f.maps).catalog.get(), built_in.get());

  write_file(f.folder / "catalog.json", olvix::testing::maps_catalog_text("2030-01-01", {region("a")}));
  const auto first = state_of(*f.maps).catalog;
  ASSERT_EQ(first->regions.size(), 1u);
  EXPECT_EQ(first->regions[0].id, "a");
  EXPECT_EQ(state_of(*f.maps).catalog.get(), first.get());

  write_file(f.folder / "catalog.json", olvix::testing::maps_catalog_text("2030-01-01", {region("b")}));
  const auto second = state_of(*f.maps).catalog;
  ASSERT_EQ(second->regions.size(), 1u);
  EXPECT_EQ(second->regions[0].id, "b");

  fs::remove(f.folder / "catalog.json");
  EXPECT_EQ(state_of(*f.maps).catalog->regions.size(), 86u);
}

// A stored catalog larger than a server's catalog may be is not read: the built-in one is in
// force, by both readers.
TEST(MapsState, AStoredCatalogOver1MiBIsIgnored) {
  for (const std::size_t size : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
    MapsFixture f;
    std::string text = olvix::testing::maps_catalog_text("2030-01-01", {region("a")});
    text.append(size - text.size(), ' ');
    write_file(f.folder / "catalog.json", text);
    const std::size_t want = size <= max_server_catalog_bytes ? 1 : 86;
    EXPECT_EQ(state_of(*f.maps).catalog->regions.size(), want) << size;
    EXPECT_EQ(load_catalog(*f.maps->store).regions.size(), want) << size;
  }
}

TEST(MapsState, NewWithoutDataFolderUsesTheTemporaryDirectory) {
  auto maps = Maps::new_(std::nullopt, std::nullopt);
  EXPECT_EQ(maps->store->folder(), fs::temp_directory_path() / "corvanti-olvix" / "maps");
  EXPECT_FALSE(maps->store->has_overview());
  olvix::testing::TempDir dir;
  write_file(dir / "res" / "maps" / "overview.pmtiles", olvix::testing::maps_region_archive("base"));
  auto with_base = Maps::new_(dir / "res", dir / "data");
  EXPECT_TRUE(with_base->store->has_overview());
  EXPECT_TRUE(fs::is_directory(dir / "data" / "maps"));
  EXPECT_EQ(MapsFixture::state_json(maps_state(*with_base))["has_overview"], true);
}

// ---- maps_remove, maps_cancel ----

TEST(MapsRemove, DeletesTheRegionAndItsPart) {
  MapsFixture f;
  write_file(f.folder / "a.pmtiles", olvix::testing::maps_region_archive("a"));
  write_file(f.folder / "a.part", "half");
  write_file(f.folder / "b.pmtiles", olvix::testing::maps_region_archive("b"));
  f.maps->store->rescan();
  auto state = MapsFixture::state_json(maps_remove(*f.maps, "a"));
  EXPECT_EQ(state["installed"].size(), 1u);
  EXPECT_FALSE(fs::exists(f.folder / "a.pmtiles"));
  EXPECT_FALSE(fs::exists(f.folder / "a.part"));
  EXPECT_EQ(f.installed_ids(), std::vector<std::string>{"b"});
}

TEST(MapsRemove, OnlyALeftoverPart) {
  MapsFixture f;
  write_file(f.folder / "c.part", "half");
  auto answer = maps_remove(*f.maps, "c");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(fs::exists(f.folder / "c.part"));
}

TEST(MapsRemove, IdWithASlashDeletesNothing) {
  MapsFixture f;
  write_file(f.folder / "sub" / "a.pmtiles", olvix::testing::maps_region_archive("a"));
  write_file(f.folder / "sub" / "a.part", "half");
  write_file(f.folder / "b.pmtiles", olvix::testing::maps_region_archive("b"));
  f.maps->store->rescan();
  auto answer = maps_remove(*f.maps, "sub/a");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(fs::exists(f.folder / "sub" / "a.pmtiles"));
  EXPECT_TRUE(fs::exists(f.folder / "sub" / "a.part"));
  EXPECT_EQ(f.installed_ids(), std::vector<std::string>{"b"});
}

// A JSON id may hold \u0000; the system would read the path only up to it.
TEST(MapsRemove, IdWithANulDeletesNothing) {
  MapsFixture f;
  write_file(f.folder / "catalog.json", "{}");
  write_file(f.folder / "a", "kept");
  auto answer = maps_remove(*f.maps, std::string_view("catalog.json\0", 13));
  ASSERT_TRUE(answer) << answer.error();
  answer = maps_remove(*f.maps, std::string_view("a\0", 2));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(read_file(f.folder / "catalog.json"), "{}");
  EXPECT_EQ(read_file(f.folder / "a"), "kept");
}

// As root, in a child that drops to an unprivileged user so the folder's permissions count.
TEST(MapsRemove, FolderWithoutWritePermission) {
  MapsFixture f;
  write_file(f.folder / "a.pmtiles", olvix::testing::maps_region_archive("a"));
  write_file(f.folder / "a.part", "half");
  f.maps->store->rescan();
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    ASSERT_EQ(chown(f.dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown((f.dir / "data").c_str(), nobody, nobody), 0);
  }
  ASSERT_EQ(chmod(f.folder.c_str(), 0555), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(10);
    auto answer = maps_remove(*f.maps, "a");
    if (answer) _exit(11);
    if (answer.error() != "Не удалось удалить карту: Permission denied (код ошибки 13)") _exit(12);
    if (f.maps->store->installed().size() != 1) _exit(13);  // rescanned: still listed
    if (access((f.folder / "a.part").c_str(), F_OK) != 0) _exit(14);  // the part is kept
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(f.folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MapsCancel, SetsOnlyARunningDownloadsFlag) {
  MapsFixture f;
  auto flag = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard guard(f.maps->downloads_mutex);
    f.maps->downloads.emplace("a", flag);
  }
  maps_cancel(*f.maps, "b");
  EXPECT_FALSE(flag->load());
  EXPECT_EQ(f.maps->downloads.size(), 1u);
  maps_cancel(*f.maps, "a");
  EXPECT_TRUE(flag->load());
}

TEST(MapsTable, RowsDecodeTheirArguments) {
  MapsFixture f;
  Context context;
  context.maps = f.maps.get();
  const auto rows = table();
  ASSERT_EQ(rows.size(), 6u);
  const char* names[] = {"maps_state", "maps_remove", "maps_cancel", "maps_refresh_catalog", "maps_download", "maps_import"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].runs, i < 3 ? Runs::short_ : Runs::long_) << names[i];
  }
  auto cancel = rows[2].body(context, json::Value::object());
  ASSERT_FALSE(cancel);
  EXPECT_EQ(cancel.error(), "invalid args `id` for command `maps_cancel`: command maps_cancel missing required key id");
  auto ok = rows[2].body(context, json::Value{{"id", "x"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "null");
  auto import = rows[5].body(context, json::Value{{"paths", json::Value::array()}});
  ASSERT_TRUE(import) << import.error();
  EXPECT_TRUE(json::parse(*import)->contains("catalog"));
  // An empty MAP_SERVERS until the server's address is supplied.
  EXPECT_EQ(rows[3].body(context, json::Value::object()).error(), "Список адресов сервера пуст.");
}

}  // namespace
}  // namespace olvix::app::commands::maps
