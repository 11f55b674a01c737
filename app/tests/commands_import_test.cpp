// survey_import over real files: the lists it builds, the events it posts, its refusals, and
// the writer lock held for the whole import.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "olvix/app/commands/survey_args.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/app/worker_pool.hpp"
#include "support/commands_support.hpp"

namespace olvix::app::commands::survey {
namespace {

namespace fs = std::filesystem;
using testing::blv_log;
using testing::CommandsFixture;
using testing::parsed;
using testing::json_string;
using testing::write_file;
using Events = std::vector<std::pair<std::string, std::string>>;

std::string progress(std::uint64_t done, std::uint64_t total, std::string_view current) {
  return json::to_text(Progress{done, total, std::string(current)});
}

// The built-in profile reads BLV local time as UTC+8, and takes photo names in the same clock.
struct Card {
  CommandsFixture f;
  std::string site, survey;
  fs::path card = f.dir / "card";

  Card() { std::tie(site, survey) = f.make_survey(); }

  Answer run(const json::Value& fields) {
    json::Value request = fields;
    request["object_id"] = site;
    request["survey_id"] = survey;
    return f.call_value("survey_import", json::Value{{"request", request}});
  }
  json::Value ok(const json::Value& fields) {
    auto answer = run(fields);
    EXPECT_TRUE(answer) << answer.error();
    return answer ? parsed(*answer) : json::Value();
  }
};

TEST(CommandsImport, EventsRunLogsFirstThenPhotosThenTheEnd) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  write_file(c.card / "b.csv", blv_log("2024-05-17", 11, 30));
  write_file(c.card / "p_20240517100010.jpg", "photo");
  auto answer = c.run({{"files", {(c.card / "a.csv").string(), (c.card / "b.csv").string(),
                                  (c.card / "p_20240517100010.jpg").string()}},
                       {"profile_id", nullptr}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(c.f.sink.events(), (Events{{"import:progress", progress(0, 3, "a.csv")},
                                       {"import:progress", progress(1, 3, "b.csv")},
                                       {"import:progress", progress(2, 3, "p_20240517100010.jpg")},
                                       {"import:progress", progress(3, 3, "")}}));
  EXPECT_EQ(c.f.sink.events()[0].second, R"({"done":0,"total":3,"current":"a.csv"})");

  EXPECT_TRUE(answer->starts_with(R"({"survey":{)")) << answer->substr(0, 40);
  const json::Value result = parsed(*answer);
  EXPECT_EQ(result["report"], parsed(R"({"flights":[["a.csv",30],["b.csv",30]],"failed":[],"unknown":[],)"
                                     R"("photos_added":1,"photos_outside":0,"photos_duplicate":0,"warnings":[]})"));
  EXPECT_EQ(result["survey"]["photos"], parsed(R"(["p_20240517100010.jpg"])"));
  EXPECT_EQ(result["survey"], c.f.ok("survey_get", R"({"objectId":)" + json_string(c.site) + R"(,"surveyId":)" + json_string(c.survey) + "}"));
}

TEST(CommandsImport, FoldersThenLooseFilesInTheUsersOrder) {
  Card c;
  write_file(c.card / "one/LOG.CSV", blv_log("2024-05-17", 10, 20));
  write_file(c.card / "one/notes.TXT", "не журнал");
  write_file(c.card / "one/IMG_20240517100005.JPEG", "photo");
  write_file(c.card / "one/readme.pdf", "x");
  write_file(c.card / "one/.cache/hidden.csv", blv_log("2024-05-17", 10, 20));
  write_file(c.card / "one/1/2/3/4/deep4.csv", blv_log("2024-05-17", 12, 20));
  write_file(c.card / "one/1/2/3/4/5/deep5.csv", blv_log("2024-05-17", 13, 20));
  write_file(c.card / "two/b.csv", blv_log("2024-05-17", 14, 20));
  write_file(c.card / "flight", "no extension");
  write_file(c.card / "a.jpg.bak", "not a photo");
  const json::Value result = c.ok({{"folders", {(c.card / "one").string(), (c.card / "two").string()}},
                                   {"files", {(c.card / "flight").string(), (c.card / "a.jpg.bak").string()}}});
  std::vector<std::string> currents;
  for (const auto& [event, payload] : c.f.sink.events()) currents.push_back(parsed(payload)["current"]);
  EXPECT_EQ(currents, (std::vector<std::string>{"deep4.csv", "LOG.CSV", "notes.TXT", "b.csv", "flight", "a.jpg.bak",
                                                "IMG_20240517100005.JPEG", ""}));
  EXPECT_EQ(result["report"]["flights"], parsed(R"([["deep4.csv",20],["LOG.CSV",20],["b.csv",20]])"));
  EXPECT_EQ(result["report"]["unknown"],
            (json::Value{(c.card / "one/notes.TXT").string(), (c.card / "flight").string(), (c.card / "a.jpg.bak").string()}));
  EXPECT_EQ(result["report"]["photos_added"], 1);
}

TEST(CommandsImport, PhotoWindowsAreTenSecondsWide) {
  Card c;
  // Readings 10:00:00 to 10:00:29 local.
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  ASSERT_TRUE(c.run({{"files", {(c.card / "a.csv").string()}}}));
  const char* names[] = {"IMG_20240517095950.jpg", "IMG_20240517095949.jpg", "IMG_20240517100039.jpg",
                         "IMG_20240517100040.jpg", "IMG_nodate.jpg"};
  json::Value files = json::Value::array();
  for (const char* name : names) {
    write_file(c.card / name, name);
    files.push_back((c.card / name).string());
  }
  files.push_back((c.card / names[0]).string());  // the same photo twice
  const json::Value result = c.ok({{"files", files}});
  EXPECT_EQ(result["report"]["photos_added"], 2);
  EXPECT_EQ(result["report"]["photos_outside"], 3);
  EXPECT_EQ(result["report"]["photos_duplicate"], 1);
  EXPECT_EQ(result["survey"]["photos"], parsed(R"(["IMG_20240517095950.jpg","IMG_20240517100039.jpg"])"));
}

TEST(CommandsImport, PhotosOnlyIntoASurveyWithoutFlights) {
  Card c;
  write_file(c.card / "IMG_20240517100000.jpg", "p");
  const json::Value result = c.ok({{"folders", {c.card.string()}}});
  EXPECT_EQ(result["report"]["photos_outside"], 1);
  EXPECT_EQ(c.f.sink.events(), (Events{{"import:progress", progress(0, 1, "IMG_20240517100000.jpg")},
                                       {"import:progress", progress(1, 1, "")}}));
}

TEST(CommandsImport, RefusalsBeforeAnythingIsImported) {
  Card c;
  write_file(c.card / "IMG_20240517100000.jpg", "p");
  fs::create_directories(c.card / "empty");
  const std::string missing = (c.card / "none").string();
  struct Case {
    std::string what;
    json::Value fields;
    std::string error;  // exact, or a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"missing folder", {{"folders", {missing}}}, "Папка " + missing + " не читается: "},
      {"a file as folder", {{"folders", {(c.card / "IMG_20240517100000.jpg").string()}}},
       "Папка " + (c.card / "IMG_20240517100000.jpg").string() + " не читается: "},
      {"nothing chosen", json::Value::object(), "В выбранном нет ни файлов прибора, ни снимков."},
      {"an empty folder", {{"folders", {(c.card / "empty").string()}}}, "В выбранном нет ни файлов прибора, ни снимков."},
      {"photos only, unknown profile", {{"files", {(c.card / "IMG_20240517100000.jpg").string()}}, {"profile_id", "csv-gone"}},
       "Профиль прибора не найден — возможно, его удалили."},
      {"profile id differs in case", {{"files", {(c.card / "IMG_20240517100000.jpg").string()}}, {"profile_id", "BLV-CH4-400"}},
       "Профиль прибора не найден — возможно, его удалили."},
  };
  for (const Case& k : cases) {
    auto answer = c.run(k.fields);
    ASSERT_FALSE(answer) << k.what;
    if (k.error.ends_with(": ")) {
      EXPECT_TRUE(answer.error().starts_with(k.error)) << k.what << ": " << answer.error();
      EXPECT_NE(answer.error().find("(код ошибки "), std::string::npos) << answer.error();
    } else {
      EXPECT_EQ(answer.error(), k.error) << k.what;
    }
  }
  EXPECT_TRUE(c.f.sink.events().empty());
  EXPECT_FALSE(fs::exists(c.f.data_dir / "store/objects" / c.site / "surveys" / c.survey / "photos"));

  // The built-in profile is found by its id.
  EXPECT_TRUE(c.run({{"files", {(c.card / "IMG_20240517100000.jpg").string()}}, {"profile_id", "blv-ch4-400"}}));
}

TEST(CommandsImport, StoreRefusals) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  const json::Value files = {(c.card / "a.csv").string()};
  ASSERT_TRUE(c.f.call("survey_delete", R"({"objectId":)" + json_string(c.site) + R"(,"surveyId":)" + json_string(c.survey) + "}"));
  auto gone = c.run({{"files", files}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "Обследование не найдено — возможно, его удалили.");
  auto bad = c.f.call("survey_import", R"({"request":{"object_id":"..","survey_id":"s1","files":["x.csv"]}})");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Неверный идентификатор: ..");
  EXPECT_TRUE(c.f.sink.events().empty());
}

TEST(CommandsImport, AFailedImportSendsNoLastEvent) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  // A plain file where the survey's raw folder must go: copying the log fails in the store.
  write_file(c.f.data_dir / "store/objects" / c.site / "surveys" / c.survey / "raw", "in the way");
  auto answer = c.run({{"files", {(c.card / "a.csv").string()}}});
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Ошибка доступа к хранилищу: ")) << answer.error();
  EXPECT_EQ(c.f.sink.events(), (Events{{"import:progress", progress(0, 1, "a.csv")}}));
  ASSERT_TRUE(c.f.state->lock.try_lock()) << "released on the way out";
  c.f.state->lock.unlock();
}

TEST(CommandsImport, UnreadableLogsAreReportedAndTheImportGoesOn) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  write_file(c.card / "b.csv", "time;lat;lon;v\n");
  write_file(c.card / "c.csv", blv_log("2024-05-17", 11, 30));
  fs::create_directories(c.card / "folder.csv");
  // The card vanishes under the import: c.csv is removed while a.csv is being handled.
  c.f.sink.on_emit = [&](std::string_view, const std::string& payload) {
    if (payload.find("a.csv") != std::string::npos) fs::remove(c.card / "c.csv");
  };
  const json::Value result = c.ok({{"files", {(c.card / "a.csv").string(), (c.card / "b.csv").string(),
                                              (c.card / "c.csv").string(), (c.card / "folder.csv").string()}},
                                   {"profile_id", "blv-ch4-400"}});
  EXPECT_EQ(result["report"]["flights"], parsed(R"([["a.csv",30]])"));
  const json::Value failed = result["report"]["failed"];
  ASSERT_EQ(failed.size(), 3u) << failed.dump();
  EXPECT_EQ(failed[0][0], "b.csv");
  EXPECT_EQ(failed[1][0], "c.csv");
  EXPECT_TRUE(failed[1][1].get<std::string>().starts_with("c.csv: Не удалось прочитать файл: ")) << failed[1][1];
  EXPECT_EQ(failed[2][0], "folder.csv");
  EXPECT_EQ(c.f.sink.events().back().second, progress(4, 4, ""));
}

TEST(CommandsImport, RequestReader) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  const std::string file = json_string((c.card / "a.csv").string());
  const std::string ids = json_string(c.site) + "," + json_string(c.survey);
  const std::string prefix = "invalid args `request` for command `survey_import`: ";
  struct Case {
    std::string request;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"[" + ids + ",[],[" + file + "],null]", ""},
      {"[" + ids + ",[],[" + file + "]]", ""},
      {"[" + ids + ",null]", prefix + "invalid type: null, expected a sequence"},
      {"[" + ids + "]", "В выбранном нет ни файлов прибора, ни снимков."},
      {"[" + json_string(c.site) + "]", prefix + "invalid length 1, expected struct ImportRequest with 5 elements"},
      {"[" + ids + ",[],[],null,1]", prefix + "invalid length 6, expected struct ImportRequest with 5 elements"},
      {R"({"survey_id":"s1"})", prefix + "missing field `object_id`"},
      {R"({"object_id":"o1"})", prefix + "missing field `survey_id`"},
      {R"({"object_id":"o1","survey_id":"s1","files":"a.csv"})", prefix + "invalid type: string \"a.csv\", expected a sequence"},
      {R"({"object_id":"o1","survey_id":"s1","profile_id":7})", prefix + "invalid type: integer `7`, expected a string"},
      {R"("o1")", prefix + "invalid type: string \"o1\", expected struct ImportRequest"},
  };
  for (const Case& k : cases) {
    auto answer = c.f.call("survey_import", R"({"request":)" + k.request + "}");
    if (k.error.empty()) {
      EXPECT_TRUE(answer) << k.request << ": " << answer.error();
    } else {
      ASSERT_FALSE(answer) << k.request;
      EXPECT_EQ(answer.error(), k.error) << k.request;
    }
  }
  auto absent = c.f.call("survey_import", "{}");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "invalid args `request` for command `survey_import`: command survey_import missing required key request");
}

TEST(CommandsImport, TheLockIsHeldWhileTheSinkRuns) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  write_file(c.card / "IMG_20240517100000.jpg", "p");
  int tries = 0;
  int refused = 0;
  c.f.sink.on_emit = [&](std::string_view, const std::string&) {
    std::thread other([&] {
      ++tries;
      if (!c.f.state->lock.try_lock()) ++refused;
      else c.f.state->lock.unlock();
    });
    other.join();
  };
  ASSERT_TRUE(c.run({{"folders", {c.card.string()}}}));
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(refused, 3);
  // Released at the end.
  ASSERT_TRUE(c.f.state->lock.try_lock());
  c.f.state->lock.unlock();
}

TEST(CommandsImport, ReadersAnswerDuringAnImportOnThePoolAndWritersWait) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  std::promise<void> paused;
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  std::atomic<bool> first{true};
  // The import stops at its first event, holding the lock, until the test lets it go.
  c.f.sink.on_emit = [&](std::string_view, const std::string&) {
    if (first.exchange(false)) {
      paused.set_value();
      resumed.wait();
    }
  };
  WorkerPool pool;
  std::promise<Answer> answered;
  const std::vector<Command> table = command_table();
  const json::Value request = {{"object_id", c.site}, {"survey_id", c.survey}, {"files", {(c.card / "a.csv").string()}}};
  ASSERT_TRUE(dispatch(table, "survey_import", json::Value{{"request", request}}, c.f.context, pool,
                       [&](Answer answer) { answered.set_value(std::move(answer)); }));
  ASSERT_EQ(paused.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

  const std::string ids = R"({"objectId":)" + json_string(c.site) + R"(,"surveyId":)" + json_string(c.survey) + "}";
  EXPECT_EQ(c.f.ok("survey_get", ids)["id"], c.survey);
  auto writer = std::async(std::launch::async, [&] { return c.f.call("object_create", R"({"name":"Потом"})"); });
  EXPECT_EQ(writer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

  resume.set_value();
  EXPECT_TRUE(writer.get());
  auto future = answered.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto answer = future.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(parsed(*answer)["report"]["flights"], parsed(R"([["a.csv",30]])"));
  pool.wait_idle();
}

TEST(CommandsImport, AFailingSinkNeverStopsTheImport) {
  Card c;
  write_file(c.card / "a.csv", blv_log("2024-05-17", 10, 30));
  write_file(c.card / "IMG_20240517100000.jpg", "p");
  c.f.sink.on_emit = [](std::string_view, const std::string&) { throw std::runtime_error("window gone"); };
  const json::Value result = c.ok({{"folders", {c.card.string()}}});
  EXPECT_EQ(result["report"]["flights"], parsed(R"([["a.csv",30]])"));
  EXPECT_EQ(result["report"]["photos_added"], 1);
  c.f.context.events = nullptr;  // no sink at all
  EXPECT_EQ(c.ok({{"folders", {c.card.string()}}})["report"]["photos_duplicate"], 1);
}

}  // namespace
}  // namespace olvix::app::commands::survey
