// commands_support.hpp: a temporary data directory with an opened AppState, a recording event
// sink, and calls of the command bodies by name, for the command tests and benchmarks.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "olvix/app/command.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/json.hpp"
#include "support/temp_dir.hpp"

namespace olvix::testing {

// Keeps every event in order; `on_emit` runs inside emit, on the emitting thread.
class RecordingSink : public app::EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override;
  std::vector<std::pair<std::string, std::string>> events() const;
  void clear();

  std::function<void(std::string_view event, const std::string& payload)> on_emit;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A data directory under the temporary folder: <dir>/data with its store opened, the resource
// folder of the source tree, and a context that records events.
struct CommandsFixture {
  TempDir dir;
  std::filesystem::path data_dir = dir / "data";
  std::unique_ptr<app::AppState> state;
  RecordingSink sink;
  app::Context context;

  CommandsFixture();

  // Runs the named command through the dispatcher, long ones inline, with the arguments as
  // JSON text (parsed as the bridge parses a message) or as a value.
  app::Answer call(std::string_view name, std::string_view args_json);
  app::Answer call_value(std::string_view name, const json::Value& args);
  // The answer's JSON, or a failed test when it is an error answer.
  json::Value ok(std::string_view name, std::string_view args_json);

  // A new site and a survey of it; their ids.
  std::pair<std::string, std::string> make_survey(std::string_view site_name = "Газопровод");
};

// A BLV export: one row a second from <hour>:00:00 local on <day> (YYYY-MM-DD); the built-in
// profile reads local time as UTC+8. Rows 20 to 24 carry a plume of 1500 ppm·m.
std::string blv_log(std::string_view day, int hour, int rows);

// JSON text of a string (quoted and escaped).
std::string json_string(std::string_view s);

// The parsed JSON text, or a failed test (showing the text's start) and a null value.
json::Value parsed(std::string_view text);

}  // namespace olvix::testing
