// One import of a flight day's memory card: 20 BLV logs of 30 minutes at 10 Hz and 500 small
// photos, listed with collect and imported into a fresh survey of a temporary store.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>

#include "olvix/core/import.hpp"
#include "olvix/core/store/files.hpp"
#include "olvix/core/store/store.hpp"

namespace {

namespace fs = std::filesystem;
using olvix::store::Store;
using olvix::store::Survey;
using Clock = std::chrono::steady_clock;

constexpr int logs = 20;
constexpr int seconds_per_log = 30 * 60;
constexpr int readings_per_second = 10;
constexpr int gap_seconds = 5 * 60;  // between two flights, for landing and a battery swap
constexpr int photos = 500;
constexpr int first_hour = 6;        // local time of the first reading

// Local time of `second` seconds after the first reading of the day.
std::string local_time(int second) {
  const int t = first_hour * 3600 + second;
  return fmt::format("2024-05-17 {:02}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
}

// The detector's export: whole-second times, ten rows each second.
std::string make_log(int log) {
  std::string text = "num,time,longitude,latitude,height,data,light,gps,distance,rotation\n";
  text.reserve(static_cast<std::size_t>(seconds_per_log) * readings_per_second * 96);
  const int start = log * (seconds_per_log + gap_seconds);
  for (int row = 0; row < seconds_per_log * readings_per_second; ++row) {
    fmt::format_to(std::back_inserter(text), "{},{},37.{:06},55.{:06},{}.5,{},{},{},{}.25,{}\n", row + 1,
                   local_time(start + row / readings_per_second), 610000 + row, 750000 + row, 40 + row % 30,
                   row % 400, 900 + row % 100, 7 + row % 5, 30 + row % 20, row % 2);
  }
  return text;
}

// A photo name per the camera's clock; one in ten falls between flights and is not taken.
std::string photo_name(int photo) {
  const int per_log = photos / logs;
  const int log = photo / per_log;
  const int start = log * (seconds_per_log + gap_seconds);
  const int second = photo % 10 == 9 ? start + seconds_per_log + 120 : start + (photo % per_log) * 70;
  const int t = first_hour * 3600 + second;
  return fmt::format("IMG_20240517{:02}{:02}{:02}_{:03}.jpg", t / 3600, t / 60 % 60, t % 60, photo);
}

struct Card {
  fs::path root = fs::temp_directory_path() / fmt::format("olvix-bench-import-{}", ::getpid());
  Store store = *Store::open(root / "store");
  std::string site_id = store.create_object("Газопровод")->id;

  Card() {
    // A minimal JPEG: start of image, a frame header, end of image.
    const std::string jpeg("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x09\x00\x10\x01\x01\x11\x00\xFF\xD9", 17);
    for (int log = 0; log < logs; ++log)
      (void)olvix::store::write_file_atomic(root / "card/data" / fmt::format("LOG{:02}.CSV", log), make_log(log));
    for (int photo = 0; photo < photos; ++photo)
      (void)olvix::store::write_file_atomic(root / "card/MediaPicture" / photo_name(photo), jpeg);
  }
  ~Card() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ImportCard(benchmark::State& state) {
  static Card card;
  std::uint64_t files = 0;
  double logs_ms = 0, photos_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Survey survey = *card.store.create_survey(card.site_id, {2024, 5, 17}, "", {});
    state.ResumeTiming();

    const auto started = Clock::now();
    auto found = olvix::import::collect(card.root / "card");
    // The progress call before the first photo splits the time between logs and photos.
    Clock::time_point logs_done = started;
    auto report = olvix::import::import(
        card.store, survey, found->logs, found->photos, std::nullopt,
        [&](std::uint64_t done, std::uint64_t, std::string_view) {
          if (done == found->logs.size() && logs_done == started) logs_done = Clock::now();
        });
    const auto finished = Clock::now();
    logs_ms += std::chrono::duration<double, std::milli>(logs_done - started).count();
    photos_ms += std::chrono::duration<double, std::milli>(finished - logs_done).count();
    if (!report || report->flights.size() != logs || report->photos_added == 0) {
      state.SkipWithError(report ? "the card did not import whole" : report.error().text.c_str());
      break;
    }
    files = found->logs.size() + found->photos.size();

    state.PauseTiming();
    (void)card.store.delete_survey(survey.object_id, survey.id);
    state.ResumeTiming();
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["logs_ms"] = benchmark::Counter(logs_ms, benchmark::Counter::kAvgIterations);
  state.counters["photos_ms"] = benchmark::Counter(photos_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ImportCard)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
