// The survey store's operations on real folders: sites, surveys, flights kept by name, photos,
// routes, repeated ids and file-system failures.
#include "olvix/core/store/store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "olvix/core/store/json_file.hpp"
#include "support/temp_dir.hpp"

namespace olvix::store {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A clock the test moves by hand: each call gives the current setting.
std::atomic<std::int64_t> clock_millis{1'715'934'605'042};  // 2024-05-17T08:30:05.042Z
// Reading the clock does not move it, so ids drawn between two settings share their time digits
// and differ only in the count.
datetime::Instant test_now() { return datetime::from_millis(clock_millis.load()); }

// Drops the value and keeps the error, so that calls with different result types fit in one table
// column.
template <class T>
Result<void> as_void(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

// The member order matters: store is initialised by open_store(), which uses dir and the address
// of counter, so both must be declared before it. Destruction runs in reverse, so the folder is
// removed only after the store is gone.
struct Fixture {
  TempDir dir;
  std::atomic<std::uint32_t> counter{0};
  Store store = open_store();

  Store open_store() {
    auto opened = Store::open(dir / "store", IdSource{&test_now, &counter});
    EXPECT_TRUE(opened) << opened.error().text;
    return *opened;
  }
  fs::path objects() const { return dir / "store/objects"; }
  SiteObject site(std::string_view name) {
    auto created = store.create_object(name);
    EXPECT_TRUE(created) << created.error().text;
    return *created;
  }
  Survey survey(const SiteObject& site, datetime::Date date) {
    auto created = store.create_survey(site.id, date, "", {});
    EXPECT_TRUE(created) << created.error().text;
    return *created;
  }
};

std::vector<std::string> names_of(const std::vector<ObjectEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.object.name);
  return names;
}

// The exact id expected below needs the clock at its initial setting and a counter that starts at
// 0, which gives the final 000.
TEST(StoreSites, CreateListSaveAndDelete) {
  Fixture f;
  auto empty = f.store.list();
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_TRUE(empty->empty());

  const SiteObject created = f.site("  Компрессорная станция \t");
  EXPECT_EQ(created.id, "o20240517083005042000");
  EXPECT_EQ(created.name, "Компрессорная станция");
  EXPECT_EQ(created.created, test_now());
  EXPECT_TRUE(created.location.empty() && created.owner.empty() && created.notes.empty());

  auto listed = f.store.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].object.name, "Компрессорная станция");
  EXPECT_TRUE((*listed)[0].surveys.empty());

  // Saved exactly as given: the name untrimmed, every other key from the caller.
  SiteObject edited = created;
  edited.name = " Новое имя ";
  edited.notes = "заметки";
  ASSERT_TRUE(f.store.save_object(edited));
  auto read = f.store.object(created.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, " Новое имя ");
  EXPECT_EQ(read->notes, "заметки");

  // A site with surveys and routes goes with everything in it, and again is no error.
  f.survey(created, {2024, 5, 17});
  ASSERT_TRUE(f.store.add_track(created.id, {"", "Трасса", "trace.kml", {{{37.0, 55.0}, {37.1, 55.1}}}, {}}));
  ASSERT_TRUE(f.store.delete_object(created.id));
  EXPECT_FALSE(fs::exists(f.objects() / created.id));
  // Deleting a site that is already gone succeeds, while reading it gives not_found.
  EXPECT_TRUE(f.store.delete_object(created.id));
  auto gone = f.store.object(created.id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, StoreError::Kind::not_found);
  EXPECT_EQ(gone.error().text, "Объект не найден — возможно, его удалили.");
}

// The calls run while the table is being built, in row order, and the loop afterwards only checks
// their results. "o1" is a well-formed id with no site behind it, so it gets as far as not_found;
// the id in the delete row looks the same but starts with a Cyrillic letter and is refused as
// invalid.
TEST(StoreSites, RefusalsMatchTable) {
  Fixture f;
  const SiteObject site = f.site("Участок");
  SiteObject blank = site;
  blank.name = " \t ";
  SiteObject deleted = site;
  deleted.id = "o1";
  SiteObject bad_id = site;
  bad_id.id = "../x";
  struct Case {
    std::string_view what;
    Result<void> got;
    StoreError::Kind kind;
    std::string_view text;
  };
  const Case cases[] = {
      {"blank create", as_void(f.store.create_object("   ")), StoreError::Kind::invalid,
       "Укажите название объекта."},
      {"blank save", f.store.save_object(blank), StoreError::Kind::invalid, "Укажите название объекта."},
      {"deleted save", f.store.save_object(deleted), StoreError::Kind::not_found,
       "Объект не найден — возможно, его удалили."},
      {"bad id save", f.store.save_object(bad_id), StoreError::Kind::invalid, "Неверный идентификатор: ../x"},
      {"bad id delete", f.store.delete_object("о1"), StoreError::Kind::invalid, "Неверный идентификатор: о1"},
      {"empty id read", as_void(f.store.object("")), StoreError::Kind::invalid,
       "Неверный идентификатор: "},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got) << c.what;
    EXPECT_EQ(c.got.error().kind, c.kind) << c.what;
    EXPECT_EQ(c.got.error().text, c.text) << c.what;
  }
  // A refused save must not create the folder of the site it could not find.
  EXPECT_FALSE(fs::exists(f.objects() / "o1"));
}

// "а" and "А" are equal once lower-cased, so their order is whatever the directory gives. The test
// reads that order from the disk first instead of assuming that it follows creation.
TEST(StoreSites, ListSortsByLowerCaseNameAndKeepsTiesInFolderOrder) {
  Fixture f;
  f.site("Б");
  f.site("а");
  f.site("А");
  f.site("Ёлка");
  f.site("Аб");
  std::vector<std::string> folder_order;
  for (const auto& entry : fs::directory_iterator(f.objects())) {
    auto site = read_json<SiteObject>(entry.path() / "object.json");
    ASSERT_TRUE(site);
    if (site->name == "А" || site->name == "а") folder_order.push_back(site->name);
  }
  auto listed = f.store.list();
  ASSERT_TRUE(listed) << listed.error().text;
  // Lower-cased UTF-8 bytes: а < аб < б < ё (U+0451 sorts after U+0431).
  const std::vector<std::string> want = {folder_order[0], folder_order[1], "Аб", "Б", "Ёлка"};
  EXPECT_EQ(names_of(*listed), want);
}

// A folder without object.json, a loose file and a leftover .tmp file are passed over, even though
// the .tmp holds broken JSON. An object.json that is present but cannot be read as a site is
// different: it fails the whole list, so damage is not hidden as a missing site.
TEST(StoreSites, ListSkipsFoldersWithoutObjectFileAndFailsOnDamage) {
  Fixture f;
  const SiteObject site = f.site("Участок");
  fs::create_directories(f.objects() / "not-a-site/surveys");
  write_file(f.objects() / "stray.txt", "x");
  write_file(f.objects() / site.id / "object.json.tmp", "{");
  auto listed = f.store.list();
  ASSERT_TRUE(listed) << listed.error().text;
  EXPECT_EQ(names_of(*listed), std::vector<std::string>{"Участок"});

  // This is valid JSON without the name, so the error comes from the missing field and not from
  // the syntax. The text must give both the path and the field.
  write_file(f.objects() / "o2/object.json", "{\"id\": \"o2\"}");
  auto damaged = f.store.list();
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, StoreError::Kind::corrupt);
  EXPECT_EQ(damaged.error().text,
            "Файл хранилища повреждён (" + (f.objects() / "o2/object.json").string() + "): missing field `name`");
}

// Surveys are listed by date, latest first, and within one date by creation, newest first. The
// survey dated 1 May is created after both of 17 May and still comes last, which shows that the
// date outranks the creation time.
TEST(StoreSurveys, OrderBriefsAndNotFound) {
  Fixture f;
  const SiteObject site = f.site("Участок");
  const Survey first = f.survey(site, {2024, 5, 17});
  // Gives the two surveys of 17 May different creation times, so their order is settled.
  clock_millis += 1000;
  const Survey second = f.survey(site, {2024, 5, 17});
  clock_millis += 1000;
  const Survey earlier_date = f.survey(site, {2024, 5, 1});
  Survey later_date = f.survey(site, {2024, 6, 1});
  later_date.flights.push_back({"a.csv", "/x/a.csv", devices::DeviceProfile::blv_ch4_400()});
  later_date.photos = {"1.jpg", "2.jpg"};
  later_date.title = "Повторный облёт";
  ASSERT_TRUE(f.store.save_survey(later_date));

  auto surveys = f.store.surveys(site.id);
  ASSERT_TRUE(surveys) << surveys.error().text;
  std::vector<std::string> ids;
  for (const auto& s : *surveys) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{later_date.id, second.id, first.id, earlier_date.id}));

  auto listed = f.store.list();
  ASSERT_TRUE(listed);
  // The list carries briefs, where flights and photos are counts: one flight and two photos give 1
  // and 2.
  ASSERT_EQ((*listed)[0].surveys.size(), 4u);
  const SurveyBrief& brief = (*listed)[0].surveys[0];
  EXPECT_EQ(brief.id, later_date.id);
  EXPECT_EQ(brief.title, "Повторный облёт");
  EXPECT_EQ(brief.flights, 1u);
  EXPECT_EQ(brief.photos, 2u);

  // save_survey does not make raw or photos.
  auto dir = f.store.survey_dir(site.id, first.id);
  ASSERT_TRUE(dir);
  EXPECT_TRUE(fs::exists(*dir / "survey.json"));
  EXPECT_FALSE(fs::exists(*dir / "raw"));
  EXPECT_FALSE(fs::exists(*dir / "photos"));

  ASSERT_TRUE(f.store.delete_survey(site.id, first.id));
  ASSERT_TRUE(f.store.delete_survey(site.id, first.id));
  auto gone = f.store.survey(site.id, first.id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, StoreError::Kind::not_found);
  EXPECT_EQ(gone.error().text, "Обследование не найдено — возможно, его удалили.");
}

// A well-formed id of a site that does not exist must be refused before anything is written, or a
// folder without object.json would be left among the sites.
TEST(StoreSurveys, CreateTrimsTitleAndNeedsTheSite) {
  Fixture f;
  auto orphan = f.store.create_survey("o20240517083005042999", {2024, 5, 17}, "x", {});
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().text, "Объект не найден — возможно, его удалили.");
  EXPECT_FALSE(fs::exists(f.objects() / "o20240517083005042999"));

  const SiteObject site = f.site("Участок");
  settings::AnalysisSettings settings;
  settings.levels.high = 2500.0;
  auto created = f.store.create_survey(site.id, {2024, 5, 17}, "  Облёт  ", settings);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->id[0], 's');
  EXPECT_EQ(created->object_id, site.id);
  EXPECT_EQ(created->title, "Облёт");
  // Read back from the disk, so the comparison covers the settings as written and not just the
  // returned copy.
  auto read = f.store.survey(site.id, created->id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->settings, settings);
  EXPECT_EQ(read->created, created->created);
}

// With several bad arguments, the error text shows which check came first: the photo name before
// the ids, the survey id before the site id, and the route id before the site id.
TEST(StorePaths, CheckOrderMatchesTable) {
  Fixture f;
  auto bad_both = f.store.survey_dir("bad site", "bad survey");
  ASSERT_FALSE(bad_both);
  EXPECT_EQ(bad_both.error().text, "Неверный идентификатор: bad survey");
  auto bad_all = f.store.photo_path("bad site", "bad survey", ".x.jpg");
  ASSERT_FALSE(bad_all);
  EXPECT_EQ(bad_all.error().text, "Неверное имя снимка.");
  // No site "o1" or survey "s1" was created, so building a path checks the form of the names and
  // not whether they exist.
  auto photo = f.store.photo_path("o1", "s1", "IMG_0001.JPG");
  ASSERT_TRUE(photo);
  EXPECT_EQ(*photo, f.objects() / "o1/surveys/s1/photos/IMG_0001.JPG");
  // An empty photo name passes and leaves a path ending in a separator. Its parent_path() is
  // therefore the photos folder itself, not the folder above it.
  auto folder = f.store.photo_path("o1", "s1", "");
  ASSERT_TRUE(folder);
  EXPECT_EQ(fs::path(*folder).parent_path().filename(), "photos");
  // The length 8 is given explicitly so that the view runs past the zero byte; without it the name
  // would end at "a.jpg" and pass.
  EXPECT_FALSE(f.store.photo_path("o1", "s1", std::string_view("a.jpg\0.x", 8)));
  auto route = f.store.delete_track("bad site", "t-1");
  ASSERT_FALSE(route);
  EXPECT_EQ(route.error().text, "Неверный идентификатор: t-1");
}

// Flights are matched by the stored name exactly as written, including a leading space. Removing
// one deletes its copy in raw and writes the survey, and a copy that is already missing does not
// stop the entry from being removed.
TEST(StoreFlights, RemoveFlightByStoredName) {
  Fixture f;
  const SiteObject site = f.site("Участок");
  Survey survey = f.survey(site, {2024, 5, 17});
  const fs::path raw = *f.store.survey_dir(site.id, survey.id) / "raw";
  const auto profile = devices::DeviceProfile::blv_ch4_400();
  write_file(raw / "log.csv", "other flight");
  write_file(raw / " log.csv", "this flight");
  write_file(f.dir / "store/outside.csv", "not the survey's");
  // Counted from raw, the five ".." steps pass the survey, surveys, the site and objects and end
  // in the store folder, so the last entry points at the outside.csv written above.
  survey.flights = {{"log.csv", "/a/log.csv", profile},
                    {" log.csv", "/b/ log.csv", profile},
                    {"gone.csv", "/c/gone.csv", profile},
                    {"../../../../../outside.csv", "hand-edited", profile}};
  ASSERT_TRUE(f.store.save_survey(survey));
  const fs::path survey_file = raw.parent_path() / "survey.json";
  // Kept as bytes, to show that a refused removal leaves survey.json exactly as it was.
  const std::string before = read_file(survey_file);

  auto unknown = f.store.remove_flight(survey, "nothing.csv");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, StoreError::Kind::not_found);
  EXPECT_EQ(unknown.error().text, "Такого полёта в обследовании нет.");
  EXPECT_EQ(read_file(survey_file), before);

  // Cleaning " log.csv" again would name the other flight's copy.
  ASSERT_TRUE(f.store.remove_flight(survey, " log.csv"));
  EXPECT_FALSE(fs::exists(raw / " log.csv"));
  EXPECT_EQ(read_file(raw / "log.csv"), "other flight");

  ASSERT_TRUE(f.store.remove_flight(survey, "gone.csv"));  // copy deleted by hand
  // The entry leaves the list, but the file it points at outside raw must stay.
  ASSERT_TRUE(f.store.remove_flight(survey, "../../../../../outside.csv"));
  EXPECT_EQ(read_file(f.dir / "store/outside.csv"), "not the survey's");

  // Nothing here saves the survey after the removals, so the one flight left (4 - 3) shows that
  // remove_flight writes the file itself.
  auto stored = f.store.survey(site.id, survey.id);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->flights.size(), 1u);
  EXPECT_EQ(stored->flights[0].stored, "log.csv");
}

// The name is cleaned before it is compared, so "IMG:0001.JPG" is listed as "IMG_0001.JPG". A
// second photo with that name is a success with the value false: nothing is copied and the first
// bytes stay, even though the contents differ.
TEST(StorePhotos, AddPhotoCopiesOnceByCleanedName) {
  Fixture f;
  const SiteObject site = f.site("Участок");
  Survey survey = f.survey(site, {2024, 5, 17});
  write_file(f.dir / "card1/IMG:0001.JPG", "first");
  write_file(f.dir / "card2/IMG:0001.JPG", "different bytes, same name");
  write_file(f.dir / "card2/IMG_0002.JPG", "second");

  auto added = f.store.add_photo(survey, f.dir / "card1/IMG:0001.JPG");
  ASSERT_TRUE(added) << added.error().text;
  EXPECT_TRUE(*added);
  auto duplicate = f.store.add_photo(survey, f.dir / "card2/IMG:0001.JPG");
  ASSERT_TRUE(duplicate);
  EXPECT_FALSE(*duplicate);

  const fs::path photos = *f.store.photos_dir(survey);
  // Duplicates are looked up in the survey's list, not in the folder. This file is unlisted, so
  // the new photo is still added, but its name is taken on disk and the copy becomes
  // "IMG_0002-2.JPG".
  write_file(photos / "IMG_0002.JPG", "unlisted leftover");
  ASSERT_TRUE(f.store.add_photo(survey, f.dir / "card2/IMG_0002.JPG"));
  EXPECT_EQ(survey.photos, (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002-2.JPG"}));
  EXPECT_EQ(read_file(photos / "IMG_0001.JPG"), "first");
  EXPECT_EQ(read_file(photos / "IMG_0002-2.JPG"), "second");

  // A path ending in ".." has no file name ("card1/" is named card1, a folder).
  auto nameless = f.store.add_photo(survey, f.dir / "card1/..");
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().text, "У снимка нет имени.");
  // A failed copy must leave the list alone, or the survey would name a photo that is not there;
  // it still holds two entries below.
  auto missing = f.store.add_photo(survey, f.dir / "card1/missing.jpg");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, StoreError::Kind::io);
  EXPECT_EQ(survey.photos.size(), 2u);

  // The caller writes the survey.
  auto stored = f.store.survey(site.id, survey.id);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->photos.empty());
}

TEST(StoreTracks, ListAddAndDelete) {
  Fixture f;
  const SiteObject site = f.site("Участок");
  // A site without routes gives an empty list, not an error.
  auto none = f.store.tracks(site.id);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // The id passed in is ignored and a new one with the prefix 't' is drawn, so a caller can't
  // overwrite an existing route.
  auto b = f.store.add_track(site.id, {"t-old", "б трасса", "b.kml", {}, {{37.5, 55.5}}});
  ASSERT_TRUE(b) << b.error().text;
  EXPECT_NE(b->id, "t-old");
  EXPECT_EQ(b->id[0], 't');
  ASSERT_TRUE(f.store.add_track(site.id, {"", "Б трасса", "B.kml", {}, {{37.5, 55.5}}}));
  ASSERT_TRUE(f.store.add_track(site.id, {"", "A", "a.kml", {}, {{37.5, 55.5}}}));
  const fs::path folder = f.objects() / site.id / "tracks";
  // Only files ending in exactly ".json" are read. The upper-case extension, the .tmp file with
  // broken JSON and the subfolder must not appear in the list or make it fail.
  write_file(folder / "X.JSON", "{}");
  write_file(folder / "x.json.tmp", "{");
  fs::create_directories(folder / "sub");

  // Unlike sites, routes are sorted by their bytes without lower-casing, so "Б" comes before "б".
  auto listed = f.store.tracks(site.id);
  ASSERT_TRUE(listed) << listed.error().text;
  std::vector<std::string> names;
  for (const auto& t : *listed) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "Б трасса", "б трасса"}));  // bytes, case counts

  // The id is a number where text is needed. As with sites, one damaged file fails the whole list,
  // and the error names its path.
  write_file(folder / "y.json", "{\"id\": 1}");
  auto damaged = f.store.tracks(site.id);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().kind, StoreError::Kind::corrupt);
  EXPECT_NE(damaged.error().text.find((folder / "y.json").string()), std::string::npos) << damaged.error().text;

  ASSERT_TRUE(f.store.delete_track(site.id, b->id));
  EXPECT_FALSE(fs::exists(folder / (b->id + ".json")));
  EXPECT_TRUE(f.store.delete_track(site.id, b->id));
  // The empty route id passes the check and names a file that does not exist, so this succeeds
  // just as a repeated delete does.
  EXPECT_TRUE(f.store.delete_track(site.id, ""));

  auto orphan = f.store.add_track("o1", {});
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().kind, StoreError::Kind::not_found);
}

// The clock and the counter both repeat: the second record must get another id, never
// replace the first.
TEST(StoreIds, RepeatedIdIsDrawnAgainForEveryKind) {
  Fixture f;
  const SiteObject first = f.site("Первый");
  // The clock stands still, so setting the counter back makes the next draw propose the id of the
  // first site, ending in 000. That folder exists, so the store has to draw again.
  f.counter = 0;
  const SiteObject second = f.site("Второй");
  EXPECT_NE(first.id, second.id);
  auto kept = f.store.object(first.id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, "Первый");

  f.counter = 0;
  // Both surveys go into the same site, where equal ids would mean the same folder. Two surveys in
  // the list afterwards show that the first was not overwritten.
  const Survey s1 = f.survey(first, {2024, 5, 17});
  f.counter = 0;
  const Survey s2 = f.survey(first, {2024, 5, 18});
  EXPECT_NE(s1.id, s2.id);
  auto surveys = f.store.surveys(first.id);
  ASSERT_TRUE(surveys);
  EXPECT_EQ(surveys->size(), 2u);

  // Routes are single files, not folders, so this covers a taken id of the other form.
  f.counter = 0;
  auto t1 = f.store.add_track(first.id, {"", "a", "a.kml", {}, {}});
  f.counter = 0;
  auto t2 = f.store.add_track(first.id, {"", "b", "b.kml", {}, {}});
  ASSERT_TRUE(t1 && t2);
  EXPECT_NE(t1->id, t2->id);
  auto routes = f.store.tracks(first.id);
  ASSERT_TRUE(routes);
  EXPECT_EQ(routes->size(), 2u);
}

TEST(StoreIds, StandingClockWithEveryIdTakenFailsInsteadOfLooping) {
  Fixture f;
  // The id keeps only the count modulo 1000, so these 1000 folders take every site id the standing
  // clock can give. They are empty: the folder alone makes an id taken, without an object.json.
  for (std::uint32_t n = 0; n < 1000; ++n) fs::create_directories(f.objects() / format_id('o', test_now(), n));
  auto created = f.store.create_object("Лишний");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, StoreError::Kind::io);
}

// Tests run as root, so a read-only folder would not fail: a plain file where a folder must be
// does.
TEST(StoreFailures, PlainFileInTheWayGivesIoError) {
  TempDir dir;
  write_file(dir / "blocker", "x");
  auto opened = Store::open(dir / "blocker/store");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, StoreError::Kind::io);
  EXPECT_TRUE(opened.error().text.starts_with("Ошибка доступа к хранилищу: ")) << opened.error().text;

  Fixture f;
  const SiteObject site = f.site("Участок");
  Survey survey = f.survey(site, {2024, 5, 17});
  const fs::path survey_folder = *f.store.survey_dir(site.id, survey.id);
  // The copy needs photos to be a folder, so a plain file of that name makes add_photo fail with
  // an io error.
  write_file(survey_folder / "photos", "not a folder");
  write_file(f.dir / "IMG.jpg", "x");
  auto photo = f.store.add_photo(survey, f.dir / "IMG.jpg");
  ASSERT_FALSE(photo);
  EXPECT_EQ(photo.error().kind, StoreError::Kind::io);

  // A missing tracks folder means no routes, but a plain file in its place is an error for both
  // listing and adding.
  write_file(f.objects() / site.id / "tracks", "not a folder");
  auto routes = f.store.tracks(site.id);
  ASSERT_FALSE(routes);
  EXPECT_EQ(routes.error().kind, StoreError::Kind::io);
  auto route = f.store.add_track(site.id, {});
  ASSERT_FALSE(route);
  EXPECT_EQ(route.error().kind, StoreError::Kind::io);

  // The survey folder itself becomes a file, so save_survey has nowhere to put survey.json.
  fs::remove_all(survey_folder);
  write_file(survey_folder, "a file where the survey folder should be");
  auto saved = f.store.save_survey(survey);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, StoreError::Kind::io);
  auto surveys = f.store.surveys(site.id);  // no survey.json under a plain file: skipped
  ASSERT_TRUE(surveys);

  // A missing objects folder is an error, not an empty store; a newly opened store lists as empty
  // without one.
  fs::remove_all(f.objects());
  auto listed = f.store.list();
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, StoreError::Kind::io);
  // With a file in place of the folder, no site folder can be made under it, so creating fails as
  // well.
  write_file(f.objects(), "x");
  auto created = f.store.create_object("Новый");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, StoreError::Kind::io);
}

}  // namespace
}  // namespace olvix::store
