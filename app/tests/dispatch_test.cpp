// The dispatcher: exact names, short inline and long on the pool, one answer per call, the
// refusals of the real bodies and of stub rows, and the only catch-all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "olvix/app/args.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/app/envelope.hpp"
#include "olvix/app/worker_pool.hpp"
#include "support/commands_support.hpp"

namespace olvix::app {
namespace {

Answer stub_echo(Context&, const json::Value& args) {
  OLVIX_ARG(name, args::text(args, "stub_echo", "name"));
  return json::to_text(name);
}
Answer stub_throws(Context&, const json::Value&) { throw std::runtime_error("boom"); }
Answer stub_throws_int(Context&, const json::Value&) { throw 42; }
Answer stub_offset(Context&, const json::Value& args) {
  OLVIX_ARG(path, args::text(args, "stub_offset", "path"));
  OLVIX_ARG(offset, args::integer32(args, "stub_offset", "utcOffsetMinutes"));
  return std::to_string(offset);
}
Answer stub_map(Context&, const json::Value& args) {
  OLVIX_ARG(map, args::text_or_null(args, "stub_map", "mapJpegB64"));
  return map ? json::to_text(*map) : std::string("\"none\"");
}
Answer stub_thread(Context&, const json::Value&) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return json::to_text(std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id())));
}

constexpr Command stub_rows[] = {
    {"stub_echo", Runs::short_, stub_echo},
    {"stub_long_echo", Runs::long_, stub_echo},
    {"stub_throws", Runs::short_, stub_throws},
    {"stub_long_throws", Runs::long_, stub_throws_int},
    {"stub_offset", Runs::short_, stub_offset},
    {"stub_map", Runs::long_, stub_map},
    {"stub_thread", Runs::long_, stub_thread},
};

json::Value args_of(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Calls through dispatch with a pool and waits for the one answer.
struct Caller {
  WorkerPool pool{std::chrono::milliseconds(200)};
  Context context;

  Answer call(std::span<const Command> table, std::string_view name, std::string_view args) {
    std::promise<Answer> answer;
    std::atomic<int> answers = 0;
    dispatch(table, name, args_of(args), context, pool, [&](Answer a) {
      if (answers++ == 0) answer.set_value(std::move(a));
    });
    auto result = answer.get_future().get();
    pool.wait_idle();
    EXPECT_EQ(answers.load(), 1);
    return result;
  }
};

TEST(Dispatch, MatchesOnlyExactNames) {
  Caller caller;
  EXPECT_EQ(caller.call(stub_rows, "stub_echo", R"({"name":"a"})"), Answer("\"a\""));
  for (std::string_view name : {"Stub_echo", "stub_echo ", " stub_echo", "STUB_ECHO", "", "stub_ech"}) {
    auto answer = caller.call(stub_rows, name, "{}");
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "Command " + std::string(name) + " not found");
  }
}

TEST(Dispatch, ShortRunsInlineAndLongOnAWorker) {
  Caller caller;
  std::thread::id ran_on;
  bool answered_inline = false;
  dispatch(stub_rows, "stub_echo", args_of(R"({"name":"x"})"), caller.context, caller.pool, [&](Answer a) {
    ran_on = std::this_thread::get_id();
    answered_inline = a.has_value();
  });
  EXPECT_TRUE(answered_inline);
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  std::promise<std::thread::id> worker;
  dispatch(stub_rows, "stub_long_echo", args_of(R"({"name":"x"})"), caller.context, caller.pool,
           [&](Answer) { worker.set_value(std::this_thread::get_id()); });
  EXPECT_NE(worker.get_future().get(), std::this_thread::get_id());
  caller.pool.wait_idle();
}

TEST(Dispatch, LongCommandsRunSideBySide) {
  Caller caller;
  std::mutex mutex;
  std::set<std::string> threads;
  std::atomic<int> left = 4;
  std::promise<void> done;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i)
    dispatch(stub_rows, "stub_thread", json::Value::object(), caller.context, caller.pool, [&](Answer a) {
      {
        std::lock_guard lock(mutex);
        threads.insert(*a);
      }
      if (--left == 0) done.set_value();
    });
  done.get_future().get();
  caller.pool.wait_idle();
  EXPECT_EQ(threads.size(), 4u);
  // Four 50 ms tasks in parallel, not one after the other.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

TEST(Dispatch, RefusalsOfStubRows) {
  Caller caller;
  struct Case {
    std::string_view name, args, answer;
    bool ok;
  };
  const Case cases[] = {
      {"stub_offset", R"({"path":"a","utcOffsetMinutes":180})", "180", true},
      {"stub_offset", R"({"path":"a","utcOffsetMinutes":-180,"extra":[1,2]})", "-180", true},
      {"stub_offset", R"({"path":"a","utcOffsetMinutes":2.5})", "invalid args `utcOffsetMinutes` for command `stub_offset`: ", false},
      {"stub_offset", R"({"path":"a","utcOffsetMinutes":3000000000})", "invalid args `utcOffsetMinutes` for command `stub_offset`: ", false},
      // The first key missing in decoding order is the one named.
      {"stub_offset", R"({})", "invalid args `path` for command `stub_offset`: command stub_offset missing required key path", false},
      {"stub_offset", R"([1,2])", "invalid args `path` for command `stub_offset`: command stub_offset missing required key path", false},
      {"stub_offset", R"("text")", "invalid args `path` for command `stub_offset`: command stub_offset missing required key path", false},
      {"stub_map", R"({})", "\"none\"", true},
      {"stub_map", R"({"mapJpegB64":null})", "\"none\"", true},
      {"stub_map", R"({"mapJpegB64":"AAAA"})", "\"AAAA\"", true},
      {"stub_map", R"({"mapJpegB64":5})", "invalid args `mapJpegB64` for command `stub_map`: ", false},
  };
  for (const auto& c : cases) {
    auto answer = caller.call(stub_rows, c.name, c.args);
    ASSERT_EQ(answer.has_value(), c.ok) << c.name << " " << c.args;
    if (c.ok) {
      EXPECT_EQ(*answer, c.answer) << c.args;
    } else {
      EXPECT_TRUE(answer.error().starts_with(c.answer)) << answer.error();
      EXPECT_GT(answer.error().size(), c.answer.size() - 1);
    }
  }
}

TEST(Dispatch, ABodyThatThrowsStillAnswersOnce) {
  Caller caller;
  auto short_answer = caller.call(stub_rows, "stub_throws", "{}");
  ASSERT_FALSE(short_answer);
  EXPECT_NE(short_answer.error().find("stub_throws"), std::string::npos);
  EXPECT_NE(short_answer.error().find("boom"), std::string::npos);
  auto long_answer = caller.call(stub_rows, "stub_long_throws", "{}");
  ASSERT_FALSE(long_answer);
  EXPECT_NE(long_answer.error().find("stub_long_throws"), std::string::npos);
}

TEST(Dispatch, RealBodiesRefuseInDecodingOrder) {
  testing::CommandsFixture fixture;
  WorkerPool pool;
  auto table = command_table();
  auto call = [&](std::string_view name, std::string_view args) {
    std::promise<Answer> answer;
    dispatch(table, name, args_of(args), fixture.context, pool, [&](Answer a) { answer.set_value(std::move(a)); });
    auto a = answer.get_future().get();
    pool.wait_idle();
    return a;
  };
  if (!find_command(table, "survey_create")) GTEST_SKIP() << "survey commands not in the table yet";
  auto refused = call("survey_create", R"({"objectId":"x"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid args `date` for command `survey_create`: command survey_create missing required key date");
  // A long command's refusal comes from the pool.
  auto long_refused = call("survey_analyze", R"({"surveyId":"s"})");
  ASSERT_FALSE(long_refused);
  EXPECT_EQ(long_refused.error(),
            "invalid args `objectId` for command `survey_analyze`: command survey_analyze missing required key objectId");
  auto located = call("store_location", R"({"ignored":1,"state":"injected values are not read"})");
  ASSERT_TRUE(located);
  EXPECT_EQ(located->front(), '"');
  auto created = call("object_create", R"({"name":"Газопровод"})");
  ASSERT_TRUE(created) << created.error();
  auto id = json::parse(*created)->at("id").get<std::string>();
  EXPECT_EQ(call("object_delete", R"({"id":")" + id + R"("})"), Answer("null"));
  EXPECT_FALSE(call("Object_delete", R"({"id":"x"})"));
}

TEST(CommandTable, NamesAreUniqueAndTheFullTableHasAll31) {
  auto table = command_table();
  std::set<std::string_view> names;
  for (const auto& row : table) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  const std::string_view all[] = {
      "prefs_get", "prefs_save", "profiles_list", "store_location", "objects_list", "object_create",
      "object_save", "object_delete", "tracks_list", "track_import", "track_delete", "survey_get",
      "survey_create", "survey_update", "survey_delete", "survey_remove_flight", "csv_preview",
      "csv_try_mapping", "survey_import", "survey_analyze", "report_preview", "report_export",
      "eula_state", "eula_accept", "legal_notices", "maps_state", "maps_remove", "maps_cancel",
      "maps_refresh_catalog", "maps_download", "maps_import"};
  const std::set<std::string_view> long_ones = {"survey_import", "survey_analyze", "report_preview", "report_export",
                                                "maps_refresh_catalog", "maps_download", "maps_import"};
  std::size_t present = 0;
  for (auto name : all) {
    const Command* row = find_command(table, name);
    if (!row) continue;
    ++present;
    EXPECT_EQ(row->runs == Runs::long_, long_ones.contains(name)) << name;
  }
  for (auto name : names) EXPECT_NE(std::find(std::begin(all), std::end(all), name), std::end(all)) << name;
  if (present < 31) GTEST_SKIP() << present << " of the 31 commands are in the table so far";
  EXPECT_EQ(table.size(), 31u);
}

TEST(Message, ReadsNameAndArgs) {
  auto m = parse_message(R"({"name":"prefs_get","args":{"a":1}})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "prefs_get");
  EXPECT_EQ(m->args.at("a"), 1);
  auto no_args = parse_message(R"({"name":"prefs_get"})");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(no_args->args.is_object());
  for (std::string_view bad : {"", "nope", "[]", "{}", R"({"name":5})", R"({"name":"a","name":"b"})", "{\"name\":\"a\"} x"}) {
    auto refused = parse_message(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_TRUE(refused.error().starts_with("invalid message: ")) << refused.error();
  }
}

TEST(Envelope, WrapsValuesAndPlainTexts) {
  EXPECT_EQ(envelope(Answer("null")), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope(Answer(R"({"a":[1,2]})")), R"({"ok":true,"value":{"a":[1,2]}})");
  EXPECT_EQ(envelope(std::unexpected(std::string("Command x not found"))), R"({"ok":false,"error":"Command x not found"})");
  auto quoted = envelope(std::unexpected(std::string("Файл \"a\\b\"\nстрока")));
  auto back = json::parse(quoted);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at("ok"), false);
  EXPECT_EQ(back->at("error").get<std::string>(), "Файл \"a\\b\"\nстрока");
}

TEST(WorkerPool, GrowsWhenBusyAndShrinksWhenIdle) {
  WorkerPool pool(std::chrono::milliseconds(50));
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<int> started = 0;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(pool.post([&, gate] {
      ++started;
      gate.wait();
    }));
  while (started < 3) std::this_thread::yield();
  EXPECT_EQ(pool.workers(), 3u);
  release.set_value();
  pool.wait_idle();
  for (int i = 0; i < 200 && pool.workers() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pool.workers(), 0u);
  // A pool that shrank to nothing still runs the next task.
  std::promise<int> later;
  pool.post([&] { later.set_value(7); });
  EXPECT_EQ(later.get_future().get(), 7);
  pool.wait_idle();
}

}  // namespace
}  // namespace olvix::app
