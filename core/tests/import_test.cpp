// Finding a card's files, importing logs and photos into a real store, and placing the stored
// photos for the analysis.
#include "olvix/core/import.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "olvix/core/datetime.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/store/store.hpp"
#include "support/temp_dir.hpp"

namespace olvix::import {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// ---- collect ----

std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(root).string());
  return out;
}

TEST(ImportCollect, FindsLogsAndPhotosFourLevelsDeep) {
  TempDir dir;
  const fs::path card = dir / "card";
  for (const char* name : {"a.csv", "B.TXT", "c.JPG", "d.jpeg", "e.png", ".hidden.csv", "noext", "csv",
                           "..csv", "x.\xff" "csv", "\x2e\xff.csv", ".hid/inside.csv", "data/log.Csv",
                           "a-b/x.csv", "a/x.csv", "l1/l2/l3/l4/deep4.csv", "l1/l2/l3/l4/deep4.jpg",
                           "l1/l2/l3/l4/l5/deep5.csv"})
    write_file(card / name, "x");
  write_file(dir / "elsewhere/linked.txt", "x");
  fs::create_directory_symlink(dir / "elsewhere", card / "link");
  fs::create_symlink(dir / "missing", card / "dangling.csv");

  const auto found = collect(card);
  ASSERT_TRUE(found) << found.error().message();
  // Component order puts a/x.csv before a-b/x.csv and a.csv, although "/" sorts after "-" and
  // "." as a byte. "\x2e\xff.csv" starts with a full stop but is no valid UTF-8, so it is not
  // hidden. A dangling link is no folder, so it counts by its name.
  EXPECT_EQ(relative(found->logs, card),
            (std::vector<std::string>{".\xff.csv", "B.TXT", "a/x.csv", "a-b/x.csv", "a.csv", "dangling.csv",
                                      "data/log.Csv", "l1/l2/l3/l4/deep4.csv", "link/linked.txt"}));
  EXPECT_EQ(relative(found->photos, card),
            (std::vector<std::string>{"c.JPG", "d.jpeg", "l1/l2/l3/l4/deep4.jpg"}));
}

TEST(ImportCollect, StopsALinkBackUpTheTreeAtTheDepthLimit) {
  TempDir dir;
  write_file(dir / "card/a.csv", "x");
  fs::create_directory_symlink(dir / "card", dir / "card/self");
  const auto found = collect(dir / "card");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(relative(found->logs, dir / "card"),
            (std::vector<std::string>{"a.csv", "self/a.csv", "self/self/a.csv", "self/self/self/a.csv",
                                      "self/self/self/self/a.csv"}));
}

TEST(ImportCollect, FailsOnAFolderThatCannotBeRead) {
  TempDir dir;
  const auto missing = collect(dir / "no-such-folder");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);

  write_file(dir / "file.csv", "x");
  EXPECT_FALSE(collect(dir / "file.csv"));
}

TEST(ImportCollect, FailsWholeOnASubfolderThatCannotBeRead) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempDir dir;
  write_file(dir / "card/a.csv", "x");
  write_file(dir / "card/locked/b.csv", "x");
  fs::permissions(dir / "card/locked", fs::perms::none);
  const auto locked = collect(dir / "card");
  fs::permissions(dir / "card/locked", fs::perms::owner_all);
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), std::errc::permission_denied);
}

// ---- import ----

// A BLV export, one row a second from <from_hour>:00:00 local; the built-in profile reads it
// with 480 minutes, so 10:00 local is 02:00 UTC.
std::string blv_log(std::string_view day, std::string_view from_hour, int rows, bool one_without_fix = false) {
  std::string out = "num,time,longitude,latitude,data,light,gps\n";
  for (int row = 0; row < rows; ++row)
    out += fmt::format("{},{} {}:{:02}:{:02},37.{},55.{},12,100,9\n", row + 1, day, from_hour, row / 60, row % 60,
                       row, row);
  if (one_without_fix) out += fmt::format("{},{} {}:59:59,0,0,12,100,0\n", rows + 1, day, from_hour);
  return out;
}

devices::DeviceProfile mapped_profile(std::int32_t offset_minutes = 480) {
  devices::CsvMapping m;
  m.delimiter = U';';
  m.time = 0;
  m.time_format = "%Y-%m-%d %H:%M:%S";
  m.lat = 1;
  m.lon = 2;
  m.value = 3;
  return devices::DeviceProfile{"p-mapped", "Mapped", devices::format::Csv{m}, offset_minutes};
}

using Call = std::tuple<std::uint64_t, std::uint64_t, std::string>;

struct Fixture {
  TempDir dir;
  store::Store store = open();
  store::Survey survey = make_survey();
  std::vector<Call> calls;

  store::Store open() {
    auto opened = store::Store::open(dir / "store");
    EXPECT_TRUE(opened) << opened.error().text;
    return *opened;
  }
  store::Survey make_survey() {
    auto site = store.create_object("Площадка");
    EXPECT_TRUE(site) << site.error().text;
    auto created = store.create_survey(site->id, datetime::Date{2024, 5, 1}, "", {});
    EXPECT_TRUE(created) << created.error().text;
    return *created;
  }
  Progress recorder() {
    return [this](std::uint64_t done, std::uint64_t total, std::string_view current) {
      calls.emplace_back(done, total, std::string(current));
    };
  }
  store::Result<ImportReport> run(const std::vector<fs::path>& logs, const std::vector<fs::path>& photos,
                                  const std::optional<devices::DeviceProfile>& profile = std::nullopt) {
    return import(store, survey, logs, photos, profile, recorder());
  }
  store::Survey stored() const {
    auto read = store.survey(survey.object_id, survey.id);
    EXPECT_TRUE(read) << read.error().text;
    return read.value_or(store::Survey{});
  }
  fs::path photos_dir() const { return *store.photos_dir(survey); }
};

TEST(Import, NoFilesGiveOneProgressCallAndAnEmptyReport) {
  Fixture f;
  const auto report = f.run({}, {});
  ASSERT_TRUE(report) << report.error().text;
  EXPECT_EQ(f.calls, (std::vector<Call>{{0, 0, ""}}));
  EXPECT_EQ(json::to_text(*report),
            R"({"flights":[],"failed":[],"unknown":[],"photos_added":0,"photos_outside":0,)"
            R"("photos_duplicate":0,"warnings":[]})");
}

TEST(Import, ImportsACardAndReportsEveryFile) {
  Fixture f;
  const fs::path card = f.dir / "card";
  // The BLV log runs 10:00:00..10:01:39 local (02:00 UTC); the mapped one 11:00..11:00:02.
  write_file(card / "data/blv.csv", blv_log("2024-05-01", "10", 100, true));
  write_file(card / "data/mapped.txt",
             "2024-05-01 11:00:00;55.5;37.5;3\n2024-05-01 11:00:01;55.6;37.6;4\n2024-05-01 11:00:02;55.7;37.7;5\n");
  write_file(card / "data/broken.csv", "");
  const fs::path photo_in_blv = card / "pics/IMG_20240501100005.jpg";       // 5 s into the BLV log
  const fs::path photo_edge = card / "pics/IMG_20240501110012.jpg";         // 10 s after the mapped log
  const fs::path photo_late = card / "pics/IMG_20240501110013.jpg";         // 11 s after it
  const fs::path photo_untimed = card / "pics/IMG_0001.jpg";
  const fs::path photo_again = card / "other/IMG_20240501100005.jpg";       // same name, other folder
  for (const auto& p : {photo_in_blv, photo_edge, photo_late, photo_untimed, photo_again})
    write_file(p, "jpeg " + p.parent_path().filename().string());

  // The mapped profile is chosen for every unrecognised log, so only the BLV export escapes it.
  const std::vector<fs::path> logs{card / "data/mapped.txt", card / "data/broken.csv", card / "data/blv.csv"};
  const std::vector<fs::path> photos{photo_edge, photo_in_blv, photo_late, photo_untimed, photo_again};
  const auto report = f.run(logs, photos, mapped_profile());
  ASSERT_TRUE(report) << report.error().text;

  EXPECT_EQ(f.calls, (std::vector<Call>{{0, 8, "mapped.txt"},
                                        {1, 8, "broken.csv"},
                                        {2, 8, "blv.csv"},
                                        {3, 8, "IMG_20240501110012.jpg"},
                                        {4, 8, "IMG_20240501100005.jpg"},
                                        {5, 8, "IMG_20240501110013.jpg"},
                                        {6, 8, "IMG_0001.jpg"},
                                        {7, 8, "IMG_20240501100005.jpg"},
                                        {8, 8, ""}}));
  ASSERT_EQ(report->flights.size(), 2u);
  EXPECT_EQ(report->flights[0].file_name, "mapped.txt");
  EXPECT_EQ(report->flights[0].readings, 3u);
  EXPECT_EQ(report->flights[1].file_name, "blv.csv");
  EXPECT_EQ(report->flights[1].readings, 100u);
  ASSERT_EQ(report->failed.size(), 1u);
  EXPECT_EQ(report->failed[0].file_name, "broken.csv");
  EXPECT_EQ(report->failed[0].message, "broken.csv: По этому сопоставлению не прочиталось ни одного измерения. ");
  EXPECT_TRUE(report->unknown.empty());
  EXPECT_EQ(report->warnings,
            (std::vector<std::string>{"blv.csv: Пропущено строк без координат: 1 — прибор ещё не видел спутников."}));
  EXPECT_EQ(report->photos_added, 2u);
  EXPECT_EQ(report->photos_outside, 2u);
  EXPECT_EQ(report->photos_duplicate, 1u);

  // The BLV export keeps the built-in profile although a mapped one was chosen, and flights
  // are ordered by their first reading.
  const store::Survey saved = f.stored();
  ASSERT_EQ(saved.flights.size(), 2u);
  EXPECT_EQ(saved.flights[0].stored, "blv.csv");
  EXPECT_EQ(saved.flights[0].profile, devices::DeviceProfile::blv_ch4_400());
  EXPECT_EQ(saved.flights[1].stored, "mapped.txt");
  EXPECT_EQ(saved.flights[1].profile, mapped_profile());
  // Added in the order 11:00:12, 10:00:05; kept sorted by name.
  EXPECT_EQ(saved.photos, (std::vector<std::string>{"IMG_20240501100005.jpg", "IMG_20240501110012.jpg"}));
  EXPECT_EQ(f.survey.photos, saved.photos);
  EXPECT_EQ(read_file(f.photos_dir() / "IMG_20240501100005.jpg"), "jpeg pics");
  EXPECT_FALSE(fs::exists(f.photos_dir() / "IMG_20240501110013.jpg"));
}

TEST(Import, ListsALogWithoutAProfileAsUnknownAndGoesOn) {
  Fixture f;
  write_file(f.dir / "card/notes.txt", "not a log\n");
  write_file(f.dir / "card/blv.csv", blv_log("2024-05-01", "10", 3));
  const auto report = f.run({f.dir / "card/notes.txt", f.dir / "card/blv.csv"}, {});
  ASSERT_TRUE(report) << report.error().text;
  EXPECT_EQ(report->unknown, (std::vector<std::string>{(f.dir / "card/notes.txt").string()}));
  ASSERT_EQ(report->flights.size(), 1u);
  EXPECT_EQ(json::to_text(*report),
            R"({"flights":[["blv.csv",3]],"failed":[],"unknown":[)" + json::to_text((f.dir / "card/notes.txt").string()) +
                R"(],"photos_added":0,"photos_outside":0,"photos_duplicate":0,"warnings":[]})");
  EXPECT_EQ(f.calls, (std::vector<Call>{{0, 2, "notes.txt"}, {1, 2, "blv.csv"}, {2, 2, ""}}));
}

TEST(Import, PlacesPhotosOnFlightsOfAnEarlierImportAndOfThisOne) {
  Fixture f;
  write_file(f.dir / "card/blv.csv", blv_log("2024-05-01", "10", 60));
  ASSERT_TRUE(f.run({f.dir / "card/blv.csv"}, {}));
  f.calls.clear();

  write_file(f.dir / "later/noon.csv", blv_log("2024-05-01", "12", 60));
  const std::vector<fs::path> photos{f.dir / "later/IMG_20240501100030.jpg", f.dir / "later/IMG_20240501120030.jpg",
                                     f.dir / "later/IMG_20240501110000.jpg"};
  for (const auto& p : photos) write_file(p, "j");
  const auto report = f.run({f.dir / "later/noon.csv"}, photos);
  ASSERT_TRUE(report) << report.error().text;
  EXPECT_EQ(report->photos_added, 2u);
  EXPECT_EQ(report->photos_outside, 1u);
  EXPECT_EQ(f.calls, (std::vector<Call>{{0, 4, "noon.csv"},
                                        {1, 4, "IMG_20240501100030.jpg"},
                                        {2, 4, "IMG_20240501120030.jpg"},
                                        {3, 4, "IMG_20240501110000.jpg"},
                                        {4, 4, ""}}));
  EXPECT_EQ(f.stored().photos, (std::vector<std::string>{"IMG_20240501100030.jpg", "IMG_20240501120030.jpg"}));
}

TEST(Import, PhotosIntoASurveyWithoutFlightsAreAllOutside) {
  Fixture f;
  write_file(f.dir / "card/IMG_20240501100030.jpg", "j");
  write_file(f.dir / "card/IMG_20240501100031.jpg", "j");
  const auto report = f.run({}, {f.dir / "card/IMG_20240501100030.jpg", f.dir / "card/IMG_20240501100031.jpg"});
  ASSERT_TRUE(report) << report.error().text;
  EXPECT_EQ(report->photos_outside, 2u);
  EXPECT_EQ(report->photos_added, 0u);
  EXPECT_TRUE(f.stored().photos.empty());
  EXPECT_EQ(f.calls.back(), (Call{2, 2, ""}));
}

TEST(Import, StopsOnAStoreFailureAndLeavesCopiedPhotosUnlisted) {
  Fixture f;
  write_file(f.dir / "card/blv.csv", blv_log("2024-05-01", "10", 60));
  write_file(f.dir / "card/IMG_20240501100010.jpg", "j");
  // Listed by the card but gone by the time it is copied: a failed copy is no per-file problem.
  const std::vector<fs::path> photos{f.dir / "card/IMG_20240501100010.jpg", f.dir / "card/IMG_20240501100020.jpg"};
  const auto report = f.run({f.dir / "card/blv.csv"}, photos);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, store::StoreError::Kind::io);
  // No final call after a failure.
  EXPECT_EQ(f.calls, (std::vector<Call>{{0, 3, "blv.csv"}, {1, 3, "IMG_20240501100010.jpg"},
                                        {2, 3, "IMG_20240501100020.jpg"}}));
  // The log was saved when it was added; the copied photo is in the folder and in the record
  // passed in, but not in survey.json.
  const store::Survey saved = f.stored();
  EXPECT_EQ(saved.flights.size(), 1u);
  EXPECT_TRUE(saved.photos.empty());
  EXPECT_EQ(f.survey.photos, (std::vector<std::string>{"IMG_20240501100010.jpg"}));
  EXPECT_TRUE(fs::exists(f.photos_dir() / "IMG_20240501100010.jpg"));
}

TEST(Import, RefusesPhotosWhenTheFirstFlightsClockIsInvalid) {
  Fixture f;
  write_file(f.dir / "card/blv.csv", blv_log("2024-05-01", "10", 60));
  ASSERT_TRUE(f.run({f.dir / "card/blv.csv"}, {}));
  f.survey.flights[0].profile.utc_offset_minutes = 1440;  // as a hand-edited survey.json would hold
  f.calls.clear();
  write_file(f.dir / "card/IMG_20240501100010.jpg", "j");
  const auto report = f.run({}, {f.dir / "card/IMG_20240501100010.jpg"});
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind, store::StoreError::Kind::invalid);
  EXPECT_EQ(report.error().text, "Неверный часовой пояс прибора: 1440 мин.");
  EXPECT_TRUE(f.calls.empty());
  EXPECT_FALSE(fs::exists(f.photos_dir()));
}

TEST(Import, AnEmptyProgressCallbackIsNeverCalled) {
  Fixture f;
  write_file(f.dir / "card/IMG_20240501100010.jpg", "j");
  const auto report = import(f.store, f.survey, {}, std::vector<fs::path>{f.dir / "card/IMG_20240501100010.jpg"},
                             std::nullopt, Progress{});
  ASSERT_TRUE(report) << report.error().text;
  EXPECT_EQ(report->photos_outside, 1u);
}

// ---- placed_photos ----

TEST(ImportPlacedPhotos, PlacesStoredPhotosWithTheFirstFlightsClock) {
  Fixture f;
  write_file(f.dir / "card/blv.csv", blv_log("2024-05-01", "10", 60));
  ASSERT_TRUE(f.run({f.dir / "card/blv.csv"}, {}));
  // Names as a later hand edit or an older version may have left them: one without a time.
  f.survey.photos = {"IMG_20240501100010.jpg", "IMG_20240501120000.jpg", "snapshot.jpg"};
  auto flights = f.store.load_flights(f.survey);
  ASSERT_TRUE(flights);

  const auto got = placed_photos(f.store, f.survey, *flights);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(got->unplaced, 1u);  // 12:00 is outside; snapshot.jpg is counted nowhere
  ASSERT_EQ(got->placed.size(), 1u);
  const photos::PlacedPhoto& p = got->placed[0];
  EXPECT_EQ(p.file_name, "IMG_20240501100010.jpg");
  EXPECT_EQ(p.path, f.photos_dir() / "IMG_20240501100010.jpg");
  EXPECT_EQ(datetime::to_rfc3339(p.time), "2024-05-01T02:00:10Z");
  EXPECT_EQ(p.flight, 0u);
  EXPECT_EQ(p.seq, 11u);
  EXPECT_DOUBLE_EQ(p.lat, 55.10);
}

TEST(ImportPlacedPhotos, UsesTheBuiltInClockWithoutFlights) {
  Fixture f;
  f.survey.photos = {"IMG_20240501100010.jpg", "IMG_1.jpg"};
  const auto got = placed_photos(f.store, f.survey, {});
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_TRUE(got->placed.empty());
  EXPECT_EQ(got->unplaced, 1u);

  // With the built-in 480 minutes, 10:00:10 local is 02:00:10 UTC.
  devices::Flight flight;
  measurement::Measurement m;
  m.seq = 1;
  m.time = *datetime::parse_rfc3339("2024-05-01T02:00:00Z");
  flight.measurements = {m};
  const auto placed = placed_photos(f.store, f.survey, std::span(&flight, 1));
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->placed.size(), 1u);
}

// Names from a hand-edited or copied survey.json become paths: one that is not a plain photo
// name must neither point outside the photos folder nor pass for another photo (the loader and
// the photo address take the last component, and C calls cut at a NUL).
TEST(ImportPlacedPhotos, LeavesOutNamesThatAreNoPlainPhotoName) {
  Fixture f;
  write_file(f.dir / "card/blv.csv", blv_log("2024-05-01", "10", 60));
  ASSERT_TRUE(f.run({f.dir / "card/blv.csv"}, {}));
  f.survey.photos = {"../../../x/IMG_20240501100010.jpg", "sub/IMG_20240501100011.jpg",
                     std::string("IMG_20240501100012.jpg\0.png", 27), ".IMG_20240501100013.jpg",
                     "a\\IMG_20240501100014.jpg", "IMG_20240501100015.jpg"};
  auto flights = f.store.load_flights(f.survey);
  ASSERT_TRUE(flights);

  const auto got = placed_photos(f.store, f.survey, *flights);
  ASSERT_TRUE(got) << got.error().text;
  ASSERT_EQ(got->placed.size(), 1u);
  EXPECT_EQ(got->placed[0].file_name, "IMG_20240501100015.jpg");
  EXPECT_EQ(got->placed[0].path, f.photos_dir() / "IMG_20240501100015.jpg");
  // Timed but never shown: not placed.
  EXPECT_EQ(got->unplaced, 5u);
}

TEST(ImportPlacedPhotos, PassesOnTheStoresAndTheClocksErrors) {
  Fixture f;
  store::Survey bad_id = f.survey;
  bad_id.id = "../x";
  const auto refused = placed_photos(f.store, bad_id, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, store::StoreError::Kind::invalid);
  EXPECT_EQ(refused.error().text, "Неверный идентификатор: ../x");

  store::Survey bad_clock = f.survey;
  bad_clock.flights.push_back({"a.csv", "/a.csv", mapped_profile(-1440)});
  const auto clock = placed_photos(f.store, bad_clock, {});
  ASSERT_FALSE(clock);
  EXPECT_EQ(clock.error().text, "Неверный часовой пояс прибора: -1440 мин.");
}

}  // namespace
}  // namespace olvix::import
