// The survey analysis end to end (re-reading the logs, the search, routes, photos and the
// JSON answer) on a generated store: 10 flights of 30 minutes at 10 Hz with a few real leaks,
// a route of 10⁴ vertices and 200 photos; a slant-heavy variant with thousands of slant
// beams around 20 sources; and a long survey day of a million readings (the same flights at
// 55 Hz), analysed first with nothing cached and then again. Also the search alone on the
// loaded flights, and the answer text. Run under `taskset -c 0` for the one-core figures.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "olvix/core/analysis.hpp"
#include "olvix/core/hotspots.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/store/flight_cache.hpp"
#include "olvix/core/store/store.hpp"

namespace {

namespace fs = std::filesystem;
using olvix::store::Store;
using olvix::store::Survey;

constexpr int flights = 10;
constexpr int seconds_per_flight = 30 * 60;
constexpr int plain_rate = 10;     // readings a second
constexpr int million_rate = 55;   // 10 × 30 min × 55 Hz = 990 000 readings
constexpr int gap_seconds = 5 * 60;
constexpr int photos = 200;
constexpr int route_vertices = 10'000;
constexpr double lat0 = 55.75, lon0 = 37.6;
constexpr double metres_per_degree = 111195.0;
const double cos0 = std::cos(lat0 * 0.017453292519943295);

struct Source {
  double east, north, strength;
};

std::string local_time(int second) {
  const int t = 6 * 3600 + second;  // the device clock is UTC+8
  return fmt::format("2024-05-17 {:02}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
}

// A lawn-mower pattern over 1.2 km × 1.2 km at 5 m/s, a different line spacing per flight;
// readings near a leak rise, and in the slant variant readings within 150 m of a slant
// source look sideways at it.
std::string make_log(int flight, bool slant_heavy, int readings_per_second, std::mt19937& rng) {
  static const Source leaks[] = {{100, 200, 2500}, {-300, -100, 900}, {420, -380, 5000}, {-150, 450, 600}};
  std::vector<Source> slant;
  if (slant_heavy)
    for (int s = 0; s < 20; ++s) slant.push_back({-500.0 + 230 * (s % 5), -450.0 + 280 * (s / 5), 800});
  std::uniform_real_distribution<double> noise(0, 1);
  std::string text = "num,time,longitude,latitude,height,data,light,gps,distance,rotation\n";
  text.reserve(static_cast<std::size_t>(seconds_per_flight) * readings_per_second * 100);
  const int start = flight * (seconds_per_flight + gap_seconds);
  const double spacing = 40.0 + 7 * flight;
  const int rows = seconds_per_flight * readings_per_second;
  for (int row = 0; row < rows; ++row) {
    const double along = row * 0.5;  // metres flown
    const int line = static_cast<int>(along / 1200);
    const double in_line = std::fmod(along, 1200);
    const double east = -600 + (line % 2 == 0 ? in_line : 1200 - in_line);
    const double north = -600 + std::fmod(line * spacing, 1200);
    const double height = 30 + 5 * noise(rng);
    double range = height + noise(rng);
    double ppm = 5 + 55 * noise(rng);
    for (const auto& leak : leaks) {
      const double d = std::hypot(east - leak.east, north - leak.north);
      if (d < 40) ppm += leak.strength * std::exp(-d / 10);
    }
    if (slant_heavy && row % 3 == 0) {
      for (const auto& s : slant) {
        const double d = std::hypot(east - s.east, north - s.north);
        if (d > 30 && d < 150) {
          range = std::sqrt(d * d + height * height) + noise(rng);
          ppm = s.strength * (0.5 + noise(rng));
          break;
        }
      }
    }
    const double lat = lat0 + north / metres_per_degree;
    const double lon = lon0 + east / (metres_per_degree * cos0);
    fmt::format_to(std::back_inserter(text), "{},{},{:.7f},{:.7f},{:.2f},{:.1f},{},{},{:.2f},1\n", row + 1,
                   local_time(start + row / readings_per_second), lon, lat, height, ppm, 900 + row % 100, 7 + row % 5,
                   range);
  }
  return text;
}

std::string photo_name(int photo) {
  const int per_flight = photos / flights;
  const int flight = photo / per_flight;
  const int start = flight * (seconds_per_flight + gap_seconds);
  const int second = photo % 10 == 9 ? start + seconds_per_flight + 120 : start + (photo % per_flight) * 80;
  const int t = 6 * 3600 + second;
  return fmt::format("IMG_20240517{:02}{:02}{:02}_{:03}.jpg", t / 3600, t / 60 % 60, t % 60, photo);
}

struct Fixture {
  fs::path root;
  Store store;
  Survey survey;

  explicit Fixture(bool slant_heavy, int readings_per_second = plain_rate)
      : root(fs::temp_directory_path() /
             fmt::format("olvix-bench-analysis-{}-{}-{}", ::getpid(), slant_heavy, readings_per_second)),
        store(*Store::open(root / "store")) {
    const auto site = *store.create_object("Газопровод");
    survey = *store.create_survey(site.id, {2024, 5, 17}, "", {});
    std::mt19937 rng(7);
    for (int flight = 0; flight < flights; ++flight) {
      const fs::path log = root / "card" / fmt::format("LOG{:02}.CSV", flight);
      (void)olvix::store::write_file_atomic(log, make_log(flight, slant_heavy, readings_per_second, rng));
      (void)store.add_flight(survey, log, olvix::devices::DeviceProfile::blv_ch4_400());
    }
    for (int photo = 0; photo < photos; ++photo) {
      const fs::path file = root / "card" / photo_name(photo);
      (void)olvix::store::write_file_atomic(file, "jpeg");
      (void)store.add_photo(survey, file);
    }
    (void)store.save_survey(survey);
    olvix::tracks::Track route;
    route.name = "pipe";
    route.source = "pipe.kml";
    route.lines.emplace_back();
    for (int v = 0; v < route_vertices; ++v) {
      const double east = -700 + 1400.0 * v / route_vertices;
      const double north = 300 * std::sin(v * 0.003);
      route.lines.back().push_back({lon0 + east / (metres_per_degree * cos0), lat0 + north / metres_per_degree});
    }
    (void)store.add_track(site.id, route);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Drops whatever the process keeps of flights read before.
void forget_read_flights() { olvix::store::flight_cache().clear(); }

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// `first`: every iteration starts with nothing read, as the first analysis after the start.
void analyze_survey(benchmark::State& state, Fixture& f, bool first = false) {
  std::size_t bytes = 0;
  std::size_t hotspots = 0, rings = 0;
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      forget_read_flights();
      state.ResumeTiming();
    }
    auto result = olvix::analysis::analyze(f.store, f.survey);
    if (!result) {
      state.SkipWithError(result.error().text.c_str());
      return;
    }
    const std::string answer = olvix::analysis::to_json(*result);
    bytes = answer.size();
    hotspots = result->search.hotspots.size();
    rings = result->search.rings.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["hotspots"] = static_cast<double>(hotspots);
  state.counters["rings"] = static_cast<double>(rings);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void search_only(benchmark::State& state, Fixture& f) {
  const auto loaded = *f.store.load_flights(f.survey);
  for (auto _ : state) benchmark::DoNotOptimize(olvix::hotspots::find(loaded, f.survey.settings));
}

void BM_AnalyzePlainSurvey(benchmark::State& state) {
  static Fixture f(false);
  analyze_survey(state, f);
}
void BM_AnalyzeSlantHeavySurvey(benchmark::State& state) {
  static Fixture f(true);
  analyze_survey(state, f);
}
void BM_SearchPlainSurvey(benchmark::State& state) {
  static Fixture f(false);
  search_only(state, f);
}
void BM_SearchSlantHeavySurvey(benchmark::State& state) {
  static Fixture f(true);
  search_only(state, f);
}

// The answer's text alone, from a finished analysis.
void BM_AnswerJsonPlainSurvey(benchmark::State& state) {
  static Fixture f(false);
  const auto analysis = *olvix::analysis::analyze(f.store, f.survey);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = olvix::analysis::to_json(analysis);
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A million readings: the first analysis of a survey (nothing of it read yet in this process)
// and a repeated one. Targets: first under 400 ms, repeated under 250 ms, peak memory under 1 GB.
Fixture& million() {
  static Fixture f(false, million_rate);
  return f;
}
void BM_AnalyzeMillionFirst(benchmark::State& state) {
  Fixture& f = million();
  analyze_survey(state, f, true);
}
void BM_AnalyzeMillionRepeated(benchmark::State& state) {
  Fixture& f = million();
  analyze_survey(state, f, false);
}
void BM_AnswerJsonMillion(benchmark::State& state) {
  Fixture& f = million();
  const auto analysis = *olvix::analysis::analyze(f.store, f.survey);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string answer = olvix::analysis::to_json(analysis);
    bytes = answer.size();
    benchmark::DoNotOptimize(answer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

BENCHMARK(BM_AnalyzePlainSurvey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeMillionFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeMillionRepeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerJsonMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeSlantHeavySurvey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPlainSurvey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchSlantHeavySurvey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerJsonPlainSurvey)->Unit(benchmark::kMillisecond);

}  // namespace
