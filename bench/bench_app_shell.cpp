// The shell's hot paths: the reply envelope of a large answer, serving the page's script from
// the embedded table, and dispatching one short command.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "olvix/app/asset_lookup.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/app/envelope.hpp"
#include "olvix/app/worker_pool.hpp"
#include "support/shell_assets.hpp"

namespace {

using namespace olvix;

// A 25 MB answer (a big survey's analysis) wrapped once.
void BM_EnvelopeOf25MB(benchmark::State& state) {
  std::string answer = "[";
  while (answer.size() < 25'000'000) answer += R"({"lat":55.751244,"lon":37.618423,"ppm_m":12.5},)";
  answer.back() = ']';
  app::Answer value(std::move(answer));
  for (auto _ : state) {
    auto text = app::envelope(value);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value->size()));
}
BENCHMARK(BM_EnvelopeOf25MB)->Unit(benchmark::kMillisecond);

// The page's own script when a page build is at hand (ui/dist), else text of the same size.
std::string app_script() {
  auto dist = std::filesystem::path(__FILE__).parent_path().parent_path() / "ui" / "dist" / "assets";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dist, ec)) {
    auto name = entry.path().filename().string();
    if (name.starts_with("app-") && name.ends_with(".js")) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
  }
  std::string text;
  for (int i = 0; text.size() < 900'000; ++i) text += "export function f" + std::to_string(i) + "(a){return a+" + std::to_string(i % 97) + ";}\n";
  return text;
}

void BM_LookupAndBrotliOfTheAppScript(benchmark::State& state) {
  testing::AssetTable table;
  std::string script = app_script();
  table.add("/index.html", "<!doctype html>");
  table.add("/assets/app-bench.js", script);
  for (int i = 0; i < 24; ++i) table.add("/map/fonts/Noto Sans Regular/" + std::to_string(i * 256) + ".pbf", "g");
  auto assets = table.assets();
  for (auto _ : state) {
    auto served = app::serve_asset(assets, "/assets/app-bench.js");
    benchmark::DoNotOptimize(served->body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
  state.counters["script_bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_LookupAndBrotliOfTheAppScript)->Unit(benchmark::kMillisecond);

app::Answer stub(app::Context&, const json::Value&) { return app::empty_answer(); }

void BM_DispatchOfAStub(benchmark::State& state) {
  // The real rows first, so the match walks the whole table as in the window.
  auto table = app::command_table();
  table.push_back(app::Command{"stub_last", app::Runs::short_, stub});
  app::WorkerPool pool;
  app::Context context;
  json::Value args = json::Value::object();
  std::size_t answers = 0;
  for (auto _ : state) {
    app::dispatch(table, "stub_last", args, context, pool, [&](app::Answer a) { answers += a.has_value(); });
  }
  benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_DispatchOfAStub)->Unit(benchmark::kMicrosecond);

}  // namespace
