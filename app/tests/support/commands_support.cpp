#include "support/commands_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <span>

#include "olvix/app/dispatch.hpp"

namespace olvix::testing {

void RecordingSink::emit(std::string_view event, std::string payload_json) {
  if (on_emit) on_emit(event, payload_json);
  std::lock_guard guard(mutex_);
  events_.emplace_back(std::string(event), std::move(payload_json));
}

std::vector<std::pair<std::string, std::string>> RecordingSink::events() const {
  std::lock_guard guard(mutex_);
  return events_;
}

void RecordingSink::clear() {
  std::lock_guard guard(mutex_);
  events_.clear();
}

namespace {

// The rows the window serves, built once.
const std::vector<app::Command>& commands() {
  static const std::vector<app::Command> table = app::command_table();
  return table;
}

}  // namespace

CommandsFixture::CommandsFixture() {
  auto opened = app::AppState::new_(data_dir);
  if (!opened) ADD_FAILURE() << opened.error();
  state = std::move(*opened);
  context.state = state.get();
  context.events = &sink;
  context.data_dir = data_dir;
  // app/tests/support/ → app/resources/: the files the installation ships.
  context.resource_dir = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources";
}

app::Answer CommandsFixture::call_value(std::string_view name, const json::Value& args) {
  return app::dispatch_inline(commands(), name, args, context);
}

app::Answer CommandsFixture::call(std::string_view name, std::string_view args_json) {
  auto args = json::parse(args_json);
  if (!args) return std::unexpected("bad test arguments: " + args.error());
  return call_value(name, *args);
}

json::Value CommandsFixture::ok(std::string_view name, std::string_view args_json) {
  auto answer = call(name, args_json);
  if (!answer) {
    ADD_FAILURE() << name << " failed: " << answer.error();
    return json::Value();
  }
  auto value = json::parse(*answer);
  if (!value) ADD_FAILURE() << name << " answered no JSON: " << *answer;
  return value ? *value : json::Value();
}

std::pair<std::string, std::string> CommandsFixture::make_survey(std::string_view site_name) {
  auto site = state->store.create_object(site_name);
  if (!site) {
    ADD_FAILURE() << site.error().text;
    return {};
  }
  auto survey = state->store.create_survey(site->id, datetime::Date{2024, 5, 17}, "Осмотр", {});
  if (!survey) {
    ADD_FAILURE() << survey.error().text;
    return {};
  }
  return {site->id, survey->id};
}

std::string blv_log(std::string_view day, int hour, int rows) {
  std::string out = "num,time,longitude,latitude,data,light,gps\n";
  for (int row = 0; row < rows; ++row)
    out += fmt::format("{},{} {:02}:{:02}:{:02},37.{:04},55.{:04},{},300,9\n", row + 1, day, hour, row / 60,
                       row % 60, 6100 + row, 7500 + row, row >= 20 && row < 25 ? 1500 : 20);
  return out;
}

std::string json_string(std::string_view s) { return json::to_text(std::string(s)); }

json::Value parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text.substr(0, 200);
  return value ? *value : json::Value();
}

}  // namespace olvix::testing
