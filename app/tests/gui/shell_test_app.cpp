// shell_test_app.cpp: the window with a test page and a few test commands beside the real 31.
//
// The window tests start this program under Xvfb. Environment (this program only; the release
// program reads none): OLVIX_TEST_PAGE_DIR holds index.html and worker.js, OLVIX_TEST_REPORT
// names the file the page's reports and the shell's start-up steps are appended to,
// OLVIX_TEST_SCENARIO is handed to the page, OLVIX_TEST_AUTOMATION=1 gives the automation build's
// window settings.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "olvix/app/args.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/app/state.hpp"
#include "shell.hpp"
#include "support/shell_assets.hpp"

namespace {

using namespace olvix;
using namespace olvix::app;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void append_report(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::ofstream out(env("OLVIX_TEST_REPORT"), std::ios::app);
  out << line << '\n';
}

Answer test_report(Context&, const json::Value& args) {
  OLVIX_ARG(text, args::text(args, "test_report", "text"));
  append_report(text);
  return empty_answer();
}

Answer test_scenario(Context&, const json::Value&) { return json::to_text(env("OLVIX_TEST_SCENARIO")); }

Answer test_echo(Context&, const json::Value& args) {
  OLVIX_ARG(value, args::integer32(args, "test_echo", "value"));
  return std::to_string(value);
}

// Sends `count` events numbered from 0, 10 ms apart, then answers the count.
Answer test_long_events(Context& context, const json::Value& args) {
  OLVIX_ARG(count, args::integer32(args, "test_long_events", "count"));
  for (int i = 0; i < count; ++i) {
    context.events->emit("test:progress", "{\"index\":" + std::to_string(i) + "}");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::to_string(count);
}

// A photo file (a 16x16 JPEG) in a survey's photo folder, the way an import leaves it.
Answer test_put_photo(Context& context, const json::Value& args) {
  OLVIX_ARG(object_id, args::text(args, "test_put_photo", "objectId"));
  OLVIX_ARG(survey_id, args::text(args, "test_put_photo", "surveyId"));
  OLVIX_ARG(name, args::text(args, "test_put_photo", "name"));
  auto folder = context.data_dir.value() / "store" / "objects" / object_id / "surveys" / survey_id / "photos";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(OLVIX_TEST_JPEG, folder / name, std::filesystem::copy_options::overwrite_existing);
  return empty_answer();
}

Answer test_pid(Context&, const json::Value&) { return std::to_string(::getpid()); }

// True on the first call in a test, across a restart: the page decides what to do next.
Answer test_first_run(Context&, const json::Value&) {
  std::filesystem::path mark = env("OLVIX_TEST_REPORT") + ".mark";
  bool first = !std::filesystem::exists(mark);
  std::ofstream(mark) << "1";
  return first ? "true" : "false";
}

constexpr Command test_rows[] = {
    {"test_first_run", Runs::short_, test_first_run},
    {"test_report", Runs::short_, test_report},
    {"test_scenario", Runs::short_, test_scenario},
    {"test_echo", Runs::short_, test_echo},
    {"test_long_events", Runs::long_, test_long_events},
    {"test_put_photo", Runs::short_, test_put_photo},
    {"test_pid", Runs::short_, test_pid},
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

shell::Config test_config() {
  static testing::AssetTable table;
  std::filesystem::path dir = env("OLVIX_TEST_PAGE_DIR");
  table.add("/index.html", read_text(dir / "index.html"));
  table.add("/worker.js", read_text(dir / "worker.js"));
  shell::Config config;
  config.assets = table.assets();
  config.commands = command_table();
  config.commands.insert(config.commands.end(), std::begin(test_rows), std::end(test_rows));
  config.trace = [](const std::string& step) { append_report("shell " + step); };
  // The automation build's window settings, to compare the release ones with.
  config.automation = env("OLVIX_TEST_AUTOMATION") == "1";
  return config;
}

}  // namespace

int main(int argc, char** argv) { olvix::app::shell::run(test_config, argc, argv); }
