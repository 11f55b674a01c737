// The command bodies through the dispatcher against the core alone, on generated stores:
// survey_analyze of 180 000 readings (10 flights of 30 minutes at 10 Hz, a few leaks, a route)
// against analysis::analyze plus its answer text; survey_import of a card of 20 logs and 500
// photos against import::import over the same lists; photo_response of a 10 MB photo;
// report_export of a 40-page act (analysis, layout and the file's write included).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "olvix/app/commands/survey.hpp"
#include "olvix/app/dispatch.hpp"
#include "olvix/app/state.hpp"
#include "olvix/core/analysis.hpp"
#include "olvix/core/import.hpp"
#include "olvix/core/store/files.hpp"

namespace {

namespace fs = std::filesystem;
using olvix::app::AppState;
using olvix::app::Context;

class CountingSink : public olvix::app::EventSink {
 public:
  void emit(std::string_view, std::string payload) override {
    ++events;
    benchmark::DoNotOptimize(payload.data());
  }
  std::uint64_t events = 0;
};

constexpr double lat0 = 55.75, lon0 = 37.6;
constexpr double metres_per_degree = 111195.0;
const double cos0 = std::cos(lat0 * 0.017453292519943295);

std::string local_time(int second) {
  const int t = 6 * 3600 + second;  // the device clock is UTC+8
  return fmt::format("2024-05-17 {:02}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
}

// A lawn-mower pattern at 5 m/s over 1.2 km square with four leaks, one row every 0.1 s.
std::string make_log(int flight, int seconds, std::mt19937& rng) {
  struct Leak {
    double east, north, strength;
  };
  static const Leak leaks[] = {{100, 200, 2500}, {-300, -100, 900}, {420, -380, 5000}, {-150, 450, 600}};
  std::uniform_real_distribution<double> noise(0, 1);
  std::string text = "num,time,longitude,latitude,height,data,light,gps,distance,rotation\n";
  const int rows = seconds * 10;
  text.reserve(static_cast<std::size_t>(rows) * 100);
  const int start = flight * (seconds + 300);
  const double spacing = 40.0 + 7 * flight;
  for (int row = 0; row < rows; ++row) {
    const double along = row * 0.5;
    const int line = static_cast<int>(along / 1200);
    const double in_line = std::fmod(along, 1200);
    const double east = -600 + (line % 2 == 0 ? in_line : 1200 - in_line);
    const double north = -600 + std::fmod(line * spacing, 1200);
    const double height = 30 + 5 * noise(rng);
    double ppm = 5 + 55 * noise(rng);
    for (const auto& leak : leaks) {
      const double d = std::hypot(east - leak.east, north - leak.north);
      if (d < 40) ppm += leak.strength * std::exp(-d / 10);
    }
    fmt::format_to(std::back_inserter(text), "{},{},{:.7f},{:.7f},{:.2f},{:.1f},{},{},{:.2f},1\n", row + 1,
                   local_time(start + row / 10), lon0 + east / (metres_per_degree * cos0),
                   lat0 + north / metres_per_degree, height, ppm, 900 + row % 100, 7 + row % 5, height + noise(rng));
  }
  return text;
}

struct DataDir {
  fs::path root;
  std::unique_ptr<AppState> state;
  CountingSink sink;
  Context context;
  std::vector<olvix::app::Command> table = olvix::app::command_table();

  explicit DataDir(std::string_view name)
      : root(fs::temp_directory_path() / fmt::format("olvix-bench-commands-{}-{}", name, ::getpid())),
        state(std::move(*AppState::new_(root / "data"))) {
    context.state = state.get();
    context.events = &sink;
    context.data_dir = root / "data";
  }
  ~DataDir() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  olvix::app::Answer call(std::string_view name, const olvix::json::Value& args) {
    return olvix::app::dispatch_inline(table, name, args, context);
  }
};

// 10 flights × 1800 s × 10 Hz = 180 000 readings, 200 photos, a route of 10⁴ vertices.
struct AnalysedSurvey : DataDir {
  olvix::store::Survey survey;
  AnalysedSurvey() : DataDir("analyze") {
    const auto& store = state->store;
    const auto site = *store.create_object("Газопровод");
    survey = *store.create_survey(site.id, {2024, 5, 17}, "", {});
    std::mt19937 rng(7);
    for (int flight = 0; flight < 10; ++flight) {
      const fs::path log = root / "card" / fmt::format("LOG{:02}.CSV", flight);
      (void)olvix::store::write_file_atomic(log, make_log(flight, 1800, rng));
      (void)store.add_flight(survey, log, olvix::devices::DeviceProfile::blv_ch4_400());
    }
    for (int photo = 0; photo < 200; ++photo) {
      const int second = (photo / 20) * 2100 + (photo % 20) * 80;
      const int t = 6 * 3600 + second;
      const fs::path file = root / "card" / fmt::format("IMG_20240517{:02}{:02}{:02}_{:03}.jpg", t / 3600, t / 60 % 60, t % 60, photo);
      (void)olvix::store::write_file_atomic(file, "jpeg");
      (void)store.add_photo(survey, file);
    }
    (void)store.save_survey(survey);
    olvix::tracks::Track route;
    route.name = "pipe";
    route.source = "pipe.kml";
    route.lines.emplace_back();
    for (int v = 0; v < 10'000; ++v) {
      const double east = -700 + 1400.0 * v / 10'000;
      route.lines.back().push_back({lon0 + east / (metres_per_degree * cos0), lat0 + 300 * std::sin(v * 0.003) / metres_per_degree});
    }
    (void)store.add_track(site.id, route);
    // One analysis before timing: the first in a process pays for fresh memory from the kernel
    // (about 40 % more), whichever path makes it.
    benchmark::DoNotOptimize(olvix::analysis::to_json(*olvix::analysis::analyze(store, survey)));
  }
};

void BM_AnalyzeCoreAlone(benchmark::State& state) {
  static AnalysedSurvey f;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto survey = f.state->store.survey(f.survey.object_id, f.survey.id);
    auto result = olvix::analysis::analyze(f.state->store, *survey);
    const std::string answer = olvix::analysis::to_json(*result);
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_AnalyzeThroughDispatch(benchmark::State& state) {
  static AnalysedSurvey f;
  const olvix::json::Value args = {{"objectId", f.survey.object_id}, {"surveyId", f.survey.id}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = f.call("survey_analyze", args);
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    bytes = answer->size();
    benchmark::DoNotOptimize(answer->data());
  }
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}

// 20 logs of 30 minutes and 500 photos, one in ten outside every flight.
struct MemoryCard : DataDir {
  std::string site_id;
  MemoryCard() : DataDir("import") {
    site_id = state->store.create_object("Газопровод")->id;
    std::mt19937 rng(11);
    for (int log = 0; log < 20; ++log)
      (void)olvix::store::write_file_atomic(root / "card/data" / fmt::format("LOG{:02}.CSV", log), make_log(log, 1800, rng));
    const std::string jpeg("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x09\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
    for (int photo = 0; photo < 500; ++photo) {
      const int log = photo / 25;
      const int start = log * 2100;
      const int second = photo % 10 == 9 ? start + 1800 + 120 : start + (photo % 25) * 70;
      const int t = 6 * 3600 + second;
      (void)olvix::store::write_file_atomic(
          root / "card/MediaPicture" / fmt::format("IMG_20240517{:02}{:02}{:02}_{:03}.jpg", t / 3600, t / 60 % 60, t % 60, photo), jpeg);
    }
  }
  std::string new_survey() { return state->store.create_survey(site_id, {2024, 5, 17}, "", {})->id; }
  void drop(const std::string& survey) { (void)state->store.delete_survey(site_id, survey); }
};

void BM_ImportCoreAlone(benchmark::State& state) {
  static MemoryCard card;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = card.new_survey();
    state.ResumeTiming();
    auto survey = card.state->store.survey(card.site_id, id);
    auto found = olvix::import::collect(card.root / "card");
    auto report = olvix::import::import(card.state->store, *survey, found->logs, found->photos, std::nullopt,
                                        [](std::uint64_t, std::uint64_t, std::string_view) {});
    benchmark::DoNotOptimize(report);
    state.PauseTiming();
    card.drop(id);
    state.ResumeTiming();
  }
}

void BM_ImportThroughDispatch(benchmark::State& state) {
  static MemoryCard card;
  std::uint64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string id = card.new_survey();
    card.sink.events = 0;
    state.ResumeTiming();
    const olvix::json::Value request = {
        {"object_id", card.site_id}, {"survey_id", id}, {"folders", {(card.root / "card").string()}}, {"profile_id", nullptr}};
    auto answer = card.call("survey_import", {{"request", request}});
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    events = card.sink.events;
    state.PauseTiming();
    card.drop(id);
    state.ResumeTiming();
  }
  state.counters["events"] = static_cast<double>(events);  // one per file and the last one
}

void BM_PhotoResponse10MB(benchmark::State& state) {
  static DataDir f("photo");
  static const std::string path = [] {
    const auto site = *f.state->store.create_object("Газопровод");
    const auto survey = *f.state->store.create_survey(site.id, {2024, 5, 17}, "", {});
    std::string bytes(10 << 20, '\0');
    std::mt19937 rng(3);
    for (char& c : bytes) c = static_cast<char>(rng());
    (void)olvix::store::write_file_atomic(*f.state->store.photo_path(site.id, survey.id, "IMG_20240517100000.jpg"), bytes);
    return "/" + site.id + "%2F" + survey.id + "%2FIMG_20240517100000.jpg";
  }();
  for (auto _ : state) {
    auto response = olvix::app::commands::survey::photo_response(*f.state, path);
    if (response.status != 200) {
      state.SkipWithError("photo not served");
      return;
    }
    // Read through as the window's stream does.
    auto bytes = olvix::app::read_served(response.file);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (10 << 20));
}

// One straight flight at 5 m/s crossing 90 leaks 60 m apart, a photo taken over each: the act
// carries a card with a photo for each of 70 hotspots.
struct LongAct : DataDir {
  std::string site_id, survey_id;
  LongAct() : DataDir("report") {
    const auto& store = state->store;
    const auto site = *store.create_object("Газопровод «Север»");
    auto survey = *store.create_survey(site.id, {2024, 5, 17}, "Осмотр", {});
    site_id = site.id;
    survey_id = survey.id;
    constexpr int leaks = 90;
    constexpr double leak_spacing_m = 60, speed_mps = 5;
    const int rows = static_cast<int>(leaks * leak_spacing_m / speed_mps * 10);
    std::string text = "num,time,longitude,latitude,height,data,light,gps,distance,rotation\n";
    for (int row = 0; row < rows; ++row) {
      const double east = row * speed_mps / 10;
      const double from_leak = std::fmod(east, leak_spacing_m) - leak_spacing_m / 2;
      const double ppm = 20 + 3000 * std::exp(-std::abs(from_leak) / 3);
      fmt::format_to(std::back_inserter(text), "{},{},{:.7f},{:.7f},30.0,{:.1f},900,9,30.5,1\n", row + 1,
                     local_time(row / 10), lon0 + east / (metres_per_degree * cos0), lat0, ppm);
    }
    (void)olvix::store::write_file_atomic(root / "card/LOG.CSV", text);
    (void)store.add_flight(survey, root / "card/LOG.CSV", olvix::devices::DeviceProfile::blv_ch4_400());
    // A small real JPEG: the act's writers embed its bytes as they are.
    static const std::string jpeg = [] {
      std::string bytes("\xFF\xD8\xFF\xC0\x00\x11\x08\x00\x30\x00\x40\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 23);
      return bytes;
    }();
    for (int leak = 0; leak < leaks; ++leak) {
      const int second = static_cast<int>((leak + 0.5) * leak_spacing_m / speed_mps);
      const int t = 6 * 3600 + second;
      const fs::path file = root / "card" / fmt::format("IMG_20240517{:02}{:02}{:02}_{:03}.jpg", t / 3600, t / 60 % 60, t % 60, leak);
      (void)olvix::store::write_file_atomic(file, jpeg);
      (void)store.add_photo(survey, file);
    }
    (void)store.save_survey(survey);
  }
};

void export_act(benchmark::State& state, std::string_view format) {
  static LongAct f;
  const fs::path out = f.root / fmt::format("act.{}", format);
  const olvix::json::Value args = {
      {"objectId", f.site_id}, {"surveyId", f.survey_id},
      {"options", {{"number", "1"}, {"date", "2024-05-20"}, {"place", "Тюмень"}, {"cards", true}, {"max_cards", 70}}},
      {"mapJpegB64", nullptr}, {"format", format}, {"path", out.string()}};
  for (auto _ : state) {
    auto answer = f.call("report_export", args);
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
  }
  std::error_code ec;
  state.counters["file_KB"] = static_cast<double>(fs::file_size(out, ec)) / 1024;
  if (format == "pdf") {
    // Page objects of the file: "/Type /Page" not followed by "s".
    std::ifstream in(out, std::ios::binary);
    const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
      if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++pages;
    state.counters["pages"] = static_cast<double>(pages);
  }
}

void BM_ReportExportPdf(benchmark::State& state) { export_act(state, "pdf"); }
void BM_ReportExportDocx(benchmark::State& state) { export_act(state, "docx"); }

BENCHMARK(BM_AnalyzeCoreAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeThroughDispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCoreAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportThroughDispatch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhotoResponse10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportExportPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportExportDocx)->Unit(benchmark::kMillisecond);

}  // namespace
