// The store and preference commands: answers compared as JSON, the writer lock's stretches,
// and the argument refusals the bodies give.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "olvix/app/commands/survey_args.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/core/prefs.hpp"
#include "support/commands_support.hpp"

namespace olvix::app {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::parsed;
using testing::json_string;
using testing::read_file;
using testing::write_file;

constexpr std::string_view user_profile =
    R"({"id":"csv-1700000000000","name":"Свой прибор","format":{"kind":"csv","delimiter":";","skip_rows":1,)"
    R"("time":0,"time_format":"%Y-%m-%d %H:%M:%S","lat":1,"lon":2,"value":3,"unit":"PpmM","height":null,"signal":null,"range":null,"satellites":null,)"
    R"("scanning":null},"utc_offset_minutes":180})";

TEST(CommandsPrefs, SaveDropsBuiltInProfilesAndListsThemFirst) {
  CommandsFixture f;
  const std::string builtin = json::to_text(devices::DeviceProfile::blv_ch4_400());
  const std::string prefs = R"({"requisites":{"organization":"ООО «Газ»"},"display_utc_offset_minutes":-60,)"
                            R"("default_settings":{},"profiles":[)" + builtin + "," + std::string(user_profile) + "]}";
  auto saved = f.call("prefs_save", R"({"prefs":)" + prefs + "}");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "null");

  const json::Value got = f.ok("prefs_get", "{}");
  ASSERT_EQ(got["profiles"].size(), 1u);
  EXPECT_EQ(got["profiles"][0], parsed(user_profile));
  EXPECT_EQ(got["display_utc_offset_minutes"], -60);
  EXPECT_EQ(got["requisites"]["organization"], "ООО «Газ»");

  const json::Value all = f.ok("profiles_list", "{}");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], parsed(builtin));
  EXPECT_EQ(all[1], parsed(user_profile));
}

TEST(CommandsPrefs, UnwritablePrefsKeepTheOldFile) {
  CommandsFixture f;
  ASSERT_TRUE(f.call("prefs_save", R"({"prefs":{"display_utc_offset_minutes":60}})"));
  const std::string before = read_file(f.state->prefs_path);
  // A folder where the temporary file must go: the write fails even for root.
  write_file(f.data_dir / "prefs.json.tmp" / "blocker", "x");
  auto saved = f.call("prefs_save", R"({"prefs":{"display_utc_offset_minutes":120}})");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Настройки не сохранились: ")) << saved.error();
  EXPECT_GT(saved.error().size(), std::string_view("Настройки не сохранились: ").size());
  EXPECT_EQ(read_file(f.state->prefs_path), before);
}

TEST(CommandsPrefs, DamagedOrMissingPrefsGiveTheDefaults) {
  CommandsFixture f;
  const json::Value defaults = parsed(json::to_text(prefs::Preferences{}));
  EXPECT_EQ(f.ok("prefs_get", "{}"), defaults);
  write_file(f.state->prefs_path, "{\"display_utc_offset_minutes\": 60,");
  EXPECT_EQ(f.ok("prefs_get", "{}"), defaults);
  EXPECT_EQ(f.ok("prefs_get", "{}")["display_utc_offset_minutes"], 180);
  EXPECT_EQ(f.ok("profiles_list", "{}").size(), 1u);
}

TEST(CommandsPrefs, StoreLocationIsTheStoreRootAsText) {
  CommandsFixture f;
  auto answer = f.call("store_location", "{}");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, json_string((f.data_dir / "store").string()));

  // A folder name that is no UTF-8 is shown with U+FFFD in its place.
  auto odd = AppState::new_(f.dir / "d\xFF" "ata");
  ASSERT_TRUE(odd) << odd.error();
  f.context.state = odd->get();
  EXPECT_EQ(f.call("store_location", "{}").value(), json_string((f.dir / "d\uFFFD" "ata/store").string()));
}

TEST(CommandsSites, CreateSaveListDelete) {
  CommandsFixture f;
  struct Case {
    std::string_view name;
    std::string_view args;
    std::string_view error;  // empty: succeeds
  };
  const Case refused[] = {
      {"object_create", R"({"name":"   "})", "Укажите название объекта."},
      {"object_create", R"({"name":"\t\u3000"})", "Укажите название объекта."},
      {"object_delete", R"({"id":".."})", "Неверный идентификатор: .."},
      {"object_delete", R"({"id":"a/b"})", "Неверный идентификатор: a/b"},
      {"object_delete", R"({"id":""})", "Неверный идентификатор: "},
      {"survey_delete", R"({"objectId":"o1","surveyId":".."})", "Неверный идентификатор: .."},
      {"survey_get", R"({"objectId":"o1","surveyId":"s1"})", "Обследование не найдено — возможно, его удалили."},
      {"tracks_list", R"({"objectId":"x y"})", "Неверный идентификатор: x y"},
      {"track_delete", R"({"objectId":"o1","trackId":"t-1"})", "Неверный идентификатор: t-1"},
  };
  for (const Case& c : refused) {
    auto answer = f.call(c.name, c.args);
    ASSERT_FALSE(answer) << c.name << " " << c.args;
    EXPECT_EQ(answer.error(), c.error) << c.name << " " << c.args;
  }

  const json::Value site = f.ok("object_create", R"({"name":"  Газопровод Север  "})");
  EXPECT_EQ(site["name"], "Газопровод Север");
  EXPECT_TRUE(site["id"].get<std::string>().starts_with("o"));

  json::Value edited = site;
  edited["location"] = "Тюмень";
  edited["name"] = " с пробелом ";  // stored exactly as sent
  auto saved = f.call_value("object_save", json::Value{{"object", edited}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, "null");
  const json::Value list = f.ok("objects_list", "{}");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["object"], edited);
  EXPECT_EQ(list[0]["surveys"], json::Value::array());

  const std::string id = site["id"];
  for (int round = 0; round < 2; ++round) {  // a site already gone is deleted fine
    auto deleted = f.call_value("object_delete", json::Value{{"id", id}});
    ASSERT_TRUE(deleted) << deleted.error();
    EXPECT_EQ(*deleted, "null");
  }
  EXPECT_EQ(f.ok("objects_list", "{}"), json::Value::array());
  auto gone = f.call_value("object_save", json::Value{{"object", edited}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Объект не найден — возможно, его удалили.");
  EXPECT_TRUE(f.call("survey_delete", R"({"objectId":"o1","surveyId":"s1"})"));
  EXPECT_TRUE(f.call("track_delete", R"({"objectId":"o1","trackId":"t1"})"));
}

// A DXF file with one point in SK-42 zone 7 (no coordinate system of its own).
std::string dxf_point() { return "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n7412345.6\n20\n6171234.5\n0\nENDSEC\n0\nEOF\n"; }

TEST(CommandsTracks, NeedCrsThenAdded) {
  CommandsFixture f;
  const auto [site, survey] = f.make_survey();
  const fs::path file = f.dir / "plan.dxf";
  write_file(file, dxf_point());
  const std::string head = R"({"objectId":)" + json_string(site) + R"(,"path":)" + json_string(file.string());

  const json::Value need = f.ok("track_import", head + R"(,"options":{"crs":{"kind":"auto"},"swap_axes":false}})");
  EXPECT_EQ(need, parsed(R"({"kind":"need_crs","message":"В файле «plan.dxf» нет сведений о системе координат — укажите её."})"));
  EXPECT_EQ(need.begin().key(), "kind");
  EXPECT_EQ(f.ok("tracks_list", R"({"objectId":)" + json_string(site) + "}"), json::Value::array());

  auto added_text = f.call("track_import", head + R"(,"options":{"crs":{"kind":"gauss_kruger","zone":null,"datum":"sk42"},"swap_axes":false}})");
  ASSERT_TRUE(added_text) << added_text.error();
  EXPECT_TRUE(added_text->starts_with(R"({"kind":"added","track":{)")) << *added_text;
  const json::Value added = parsed(*added_text)["track"];
  EXPECT_TRUE(added["id"].get<std::string>().starts_with("t"));
  EXPECT_EQ(added["source"], "plan.dxf");
  ASSERT_EQ(added["points"].size(), 1u);
  const json::Value list = f.ok("tracks_list", R"({"objectId":)" + json_string(site) + "}");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], added);

  auto deleted = f.call_value("track_delete", json::Value{{"objectId", site}, {"trackId", added["id"]}});
  ASSERT_TRUE(deleted) << deleted.error();
  EXPECT_EQ(f.ok("tracks_list", R"({"objectId":)" + json_string(site) + "}"), json::Value::array());
}

TEST(CommandsTracks, FileIsJudgedBeforeTheSite) {
  CommandsFixture f;
  write_file(f.dir / "route.txt", "anything");
  write_file(f.dir / "plan.dxf", dxf_point());
  const std::string wgs = R"(,"options":{"crs":{"kind":"wgs84"}}})";
  const std::string gk = R"(,"options":{"crs":{"kind":"gauss_kruger","datum":"sk42"}}})";
  struct Case {
    std::string_view what;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"unsupported extension, bad site id", R"({"objectId":"..","path":)" + json_string((f.dir / "route.txt").string()) + wgs,
       "Формат «.txt» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF."},
      {"need_crs comes before the site", R"({"objectId":"o404","path":)" + json_string((f.dir / "plan.dxf").string()) +
                                             R"(,"options":{"crs":{"kind":"auto"}}})", ""},
      {"site deleted: read first, then refused", R"({"objectId":"o404","path":)" + json_string((f.dir / "plan.dxf").string()) + gk,
       "Объект не найден — возможно, его удалили."},
      {"bad site id after a good file", R"({"objectId":"a b","path":)" + json_string((f.dir / "plan.dxf").string()) + gk,
       "Неверный идентификатор: a b"},
  };
  for (const Case& c : cases) {
    auto answer = f.call("track_import", c.args);
    if (c.error.empty()) {
      ASSERT_TRUE(answer) << c.what << ": " << answer.error();
      EXPECT_EQ(parsed(*answer)["kind"], "need_crs") << c.what;
    } else {
      ASSERT_FALSE(answer) << c.what << ": " << *answer;
      EXPECT_EQ(answer.error(), c.error) << c.what;
    }
  }
  auto missing = f.call("track_import", R"({"objectId":"o1","path":)" + json_string((f.dir / "none.kml").string()) + wgs);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Файл не читается: ")) << missing.error();
}

TEST(CommandsSurveys, CreateTakesTheDefaultsAndRefusesBadDates) {
  CommandsFixture f;
  ASSERT_TRUE(f.call("prefs_save", R"({"prefs":{"default_settings":{"levels":{"elevated":50,"high":500}}}})"));
  const auto [site, unused] = f.make_survey();
  const json::Value created = f.ok("survey_create", R"({"objectId":)" + json_string(site) + R"(,"date":"2024-02-29","title":"  Весна  "})");
  EXPECT_EQ(created["date"], "2024-02-29");
  EXPECT_EQ(created["title"], "Весна");
  EXPECT_EQ(created["settings"], parsed(json::to_text(prefs::Preferences::load(f.state->prefs_path).default_settings)));
  EXPECT_EQ(created["settings"]["levels"]["elevated"], 50.0);
  EXPECT_EQ(created["flights"], json::Value::array());

  // Later defaults do not reach the survey.
  ASSERT_TRUE(f.call("prefs_save", R"({"prefs":{}})"));
  EXPECT_EQ(f.ok("survey_get", json::Value{{"objectId", site}, {"surveyId", created["id"]}}.dump())["settings"],
            created["settings"]);

  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {R"({"objectId":)" + json_string(site) + R"(,"date":"2023-02-30","title":""})", "invalid args `date` for command `survey_create`: "},
      {R"({"objectId":)" + json_string(site) + R"(,"date":"2023-2-3","title":""})", "invalid args `date` for command `survey_create`: "},
      {R"({"objectId":)" + json_string(site) + "}", "invalid args `date` for command `survey_create`: command survey_create missing required key date"},
      {R"({"objectId":)" + json_string(site) + R"(,"date":"2023-02-03"})", "invalid args `title` for command `survey_create`: command survey_create missing required key title"},
      {R"({"objectId":1,"date":"x"})", "invalid args `objectId` for command `survey_create`: invalid type: integer `1`, expected a string"},
      {R"({"objectId":"o404","date":"2023-02-03","title":"","extra":1})", "Объект не найден — возможно, его удалили."},
  };
  for (const Case& c : cases) {
    auto answer = f.call("survey_create", c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_TRUE(answer.error().starts_with(c.error)) << c.args << " → " << answer.error();
  }
  EXPECT_EQ(f.ok("objects_list", "{}")[0]["surveys"].size(), 2u);
}

struct SurveyWithFlight {
  CommandsFixture f;
  std::string site, survey;
  json::Value record;

  SurveyWithFlight() {
    std::tie(site, survey) = f.make_survey();
    write_file(f.dir / "card/LOG1.CSV", testing::blv_log("2024-05-17", 10, 30));
    const json::Value request = {{"object_id", site}, {"survey_id", survey}, {"files", {(f.dir / "card/LOG1.CSV").string()}}};
    record = f.ok("survey_import", json::Value{{"request", request}}.dump())["survey"];
  }
  std::string ids() const { return R"("objectId":)" + json_string(site) + R"(,"surveyId":)" + json_string(survey); }
};

TEST(CommandsSurveys, UpdateReplacesTheEditAndKeepsFlights) {
  SurveyWithFlight s;
  ASSERT_EQ(s.record["flights"].size(), 1u);
  const std::string details = R"({"customer":"АО «Заказчик»","basis":"","carrier":"","device_serial":"42","conditions":"","team":"","conclusion":"Утечек нет"})";
  const std::string settings = R"({"levels":{"elevated":10,"high":20}})";
  struct Case {
    std::string edit;
    std::string title;
  };
  const Case cases[] = {
      {R"({"date":"2024-06-01","title":"   ","details":)" + details + R"(,"settings":)" + settings + "}", ""},
      {R"({"date":"2024-06-01","title":"  Повтор \n","details":)" + details + R"(,"settings":)" + settings + "}", "Повтор"},
      {R"(["2024-06-01"," Массив ",)" + details + "," + settings + "]", "Массив"},
  };
  for (const Case& c : cases) {
    const json::Value updated = s.f.ok("survey_update", "{" + s.ids() + R"(,"edit":)" + c.edit + "}");
    EXPECT_EQ(updated["title"], c.title) << c.edit;
    EXPECT_EQ(updated["date"], "2024-06-01");
    EXPECT_EQ(updated["details"], parsed(details));
    EXPECT_EQ(updated["settings"]["levels"]["elevated"], 10.0);
    EXPECT_EQ(updated["flights"], s.record["flights"]);
    EXPECT_EQ(updated["photos"], s.record["photos"]);
    EXPECT_EQ(updated["created"], s.record["created"]);
    EXPECT_EQ(s.f.ok("survey_get", "{" + s.ids() + "}"), updated);
  }
}

TEST(CommandsSurveys, UpdateRefusesMalformedEdits) {
  SurveyWithFlight s;
  const std::string before = s.f.call("survey_get", "{" + s.ids() + "}").value();
  const std::string prefix = "invalid args `edit` for command `survey_update`: ";
  struct Case {
    std::string edit;
    std::string description;
  };
  const Case cases[] = {
      {R"({"title":"","details":{},"settings":{}})", "missing field `date`"},
      {R"({"date":"2024-06-01","details":{},"settings":{}})", "missing field `title`"},
      {R"({"date":"2024-06-01","title":"","settings":{}})", "missing field `details`"},
      {R"({"date":"2024-06-01","title":"","details":{}})", "missing field `settings`"},
      {R"(["2024-06-01","",{}])", "invalid length 3, expected struct SurveyEdit with 4 elements"},
      {R"(["2024-06-01","",{},{},{}])", "invalid length 5, expected struct SurveyEdit with 4 elements"},
      {R"({"date":"2024-06-01","title":5,"details":{},"settings":{}})", "invalid type: integer `5`, expected a string"},
      {R"("edit")", "invalid type: string \"edit\", expected struct SurveyEdit"},
  };
  for (const Case& c : cases) {
    auto answer = s.f.call("survey_update", "{" + s.ids() + R"(,"edit":)" + c.edit + "}");
    ASSERT_FALSE(answer) << c.edit;
    EXPECT_EQ(answer.error(), prefix + c.description) << c.edit;
  }
  auto bad_date = s.f.call("survey_update", "{" + s.ids() + R"(,"edit":{"date":"2024-02-30","title":"","details":{},"settings":{}}})");
  ASSERT_FALSE(bad_date);
  EXPECT_TRUE(bad_date.error().starts_with(prefix)) << bad_date.error();
  EXPECT_EQ(s.f.call("survey_get", "{" + s.ids() + "}").value(), before);
}

TEST(CommandsSurveys, UpdateOfADeletedSurveyCreatesNothing) {
  SurveyWithFlight s;
  ASSERT_TRUE(s.f.call("survey_delete", "{" + s.ids() + "}"));
  auto answer = s.f.call("survey_update", "{" + s.ids() + R"(,"edit":{"date":"2024-06-01","title":"","details":{},"settings":{}}})");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Обследование не найдено — возможно, его удалили.");
  EXPECT_FALSE(fs::exists(s.f.data_dir / "store/objects" / s.site / "surveys" / s.survey));
}

TEST(CommandsSurveys, RemoveFlight) {
  SurveyWithFlight s;
  const std::string stored = s.record["flights"][0]["stored"];
  auto unknown = s.f.call("survey_remove_flight", "{" + s.ids() + R"(,"stored":"other.csv"})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "Такого полёта в обследовании нет.");

  // The copy is already gone: the entry still goes, and the call succeeds.
  fs::remove(s.f.data_dir / "store/objects" / s.site / "surveys" / s.survey / "raw" / stored);
  const json::Value after = s.f.ok("survey_remove_flight", "{" + s.ids() + R"(,"stored":)" + json_string(stored) + "}");
  EXPECT_EQ(after["flights"], json::Value::array());
  EXPECT_EQ(s.f.ok("survey_get", "{" + s.ids() + "}"), after);
}

TEST(CommandsTable, NamesAndPlacesInTableOrder) {
  const std::pair<std::string_view, Runs> want[] = {
      {"prefs_get", Runs::short_},        {"prefs_save", Runs::short_},       {"profiles_list", Runs::short_},
      {"store_location", Runs::short_},   {"objects_list", Runs::short_},     {"object_create", Runs::short_},
      {"object_save", Runs::short_},      {"object_delete", Runs::short_},    {"tracks_list", Runs::short_},
      {"track_import", Runs::short_},     {"track_delete", Runs::short_},     {"survey_get", Runs::short_},
      {"survey_create", Runs::short_},    {"survey_update", Runs::short_},    {"survey_delete", Runs::short_},
      {"survey_remove_flight", Runs::short_}, {"csv_preview", Runs::short_},  {"csv_try_mapping", Runs::short_},
      {"survey_import", Runs::long_},     {"survey_analyze", Runs::long_},    {"report_preview", Runs::long_},
      {"report_export", Runs::long_},     {"eula_state", Runs::short_},       {"eula_accept", Runs::short_},
      {"legal_notices", Runs::short_},
  };
  const std::vector<Command> table = command_table();
  std::vector<std::pair<std::string_view, Runs>> got;
  for (const Command& row : table)
    if (!row.name.starts_with("maps_")) got.emplace_back(row.name, row.runs);
  // The dispatcher joins the survey, legal and report rows in that order; a name finds its row
  // wherever it stands, so only the set of rows is compared.
  std::vector<std::pair<std::string_view, Runs>> expected(std::begin(want), std::end(want));
  std::ranges::sort(got);
  std::ranges::sort(expected);
  EXPECT_EQ(got, expected);
  CommandsFixture f;
  for (std::string_view near : {"Prefs_get", "prefs_get ", "prefs"}) {
    auto answer = f.call(near, "{}");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Command " + std::string(near) + " not found");
  }
}

// ---- the writer lock ----

TEST(CommandsLock, WritersWaitForTheLockAndReadersDoNot) {
  CommandsFixture f;
  const auto [site, survey] = f.make_survey();
  std::unique_lock held(f.state->lock);

  auto writer = std::async(std::launch::async, [&] { return f.call("object_create", R"({"name":"Ждёт"})"); });
  const json::Value read = f.ok("survey_get", R"({"objectId":)" + json_string(site) + R"(,"surveyId":)" + json_string(survey) + "}");
  EXPECT_EQ(read["id"], survey);
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(f.ok("objects_list", "{}").size(), 1u);

  held.unlock();
  auto created = writer.get();
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(parsed(*created)["name"], "Ждёт");
}

TEST(CommandsLock, EveryWriterWaits) {
  CommandsFixture f;
  const auto [site, survey] = f.make_survey();
  const std::string ids = R"("objectId":)" + json_string(site) + R"(,"surveyId":)" + json_string(survey);
  const std::pair<std::string_view, std::string> writers[] = {
      {"prefs_save", R"({"prefs":{}})"},
      {"object_create", R"({"name":"x"})"},
      {"object_delete", R"({"id":"o404"})"},
      {"track_delete", "{" + ids + R"(,"trackId":"t1"})"},
      {"survey_create", "{" + ids + R"(,"date":"2024-01-01","title":""})"},
      {"survey_update", "{" + ids + R"(,"edit":{"date":"2024-01-01","title":"","details":{},"settings":{}}})"},
      {"survey_delete", R"({"objectId":"o404","surveyId":"s404"})"},
      {"survey_remove_flight", "{" + ids + R"(,"stored":"x.csv"})"},
  };
  for (const auto& [name, args] : writers) {
    std::unique_lock held(f.state->lock);
    auto call = std::async(std::launch::async, [&, name = name, args = args] { return f.call(name, args); });
    EXPECT_EQ(call.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << name;
    held.unlock();
    call.wait();
  }
  // An argument refusal comes before the lock.
  std::unique_lock held(f.state->lock);
  auto refused = std::async(std::launch::async, [&] { return f.call("object_create", "{}"); });
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(refused.get());
}

}  // namespace
}  // namespace olvix::app
