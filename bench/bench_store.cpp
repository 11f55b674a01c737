// The survey store's read paths: the site list (every object.json and survey.json on each
// call) and the re-reading of a survey's flight logs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <iterator>

#include "olvix/core/store/files.hpp"
#include "olvix/core/store/store.hpp"

namespace {

namespace fs = std::filesystem;
using olvix::store::Store;
using olvix::store::Survey;

constexpr int sites = 100;
constexpr int surveys_per_site = 20;
constexpr int flights_per_survey = 10;
constexpr int readings_per_flight = 3000;  // 50 minutes at one reading a second

olvix::devices::DeviceProfile csv_profile() {
  olvix::devices::CsvMapping mapping;
  mapping.delimiter = U';';
  mapping.skip_rows = 1;
  mapping.time = 0;
  mapping.time_format = "%d.%m.%Y %H:%M:%S";
  mapping.lat = 1;
  mapping.lon = 2;
  mapping.value = 3;
  mapping.height = 4;
  mapping.signal = 5;
  mapping.range = 6;
  return {"csv-1715934605042", "Лазерный детектор ЛД-500", olvix::devices::format::Csv{mapping}, 180};
}

// A log in the profile's layout: a header row, then one reading a second.
std::string make_log(int flight) {
  std::string text = "time;lat;lon;ppm;height;signal;range\n";
  for (int row = 0; row < readings_per_flight; ++row) {
    const int seconds = flight * 4000 + row;
    fmt::format_to(std::back_inserter(text), "17.05.2024 {:02}:{:02}:{:02};55.{:06};37.{:06};{}.5;{}.2;{};{}.0\n",
                   8 + seconds / 3600, seconds / 60 % 60, seconds % 60, 750000 + row, 610000 + row, row % 400,
                   20 + row % 7, 300 + row % 100, 40 + row % 30);
  }
  return text;
}

struct Fixture {
  fs::path root = fs::temp_directory_path() / fmt::format("olvix-bench-store-{}", ::getpid());
  Store store = *Store::open(root);
  Survey flown;

  Fixture() {
    const auto profile = csv_profile();
    for (int site_index = 0; site_index < sites; ++site_index) {
      auto site = store.create_object(fmt::format("Участок газопровода км {}", site_index));
      for (int survey_index = 0; survey_index < surveys_per_site; ++survey_index) {
        auto survey = *store.create_survey(site->id, {2024, 1 + survey_index % 12u, 1 + survey_index % 28u}, "Облёт", {});
        for (int flight = 0; flight < 4; ++flight)
          survey.flights.push_back({fmt::format("LOG-{}.CSV", flight), "/media/card/LOG.CSV", profile});
        for (int photo = 0; photo < 40; ++photo) survey.photos.push_back(fmt::format("IMG_2024051708{}.JPG", 1000 + photo));
        survey.details = {"ООО «Газ»", "Договор № 17", "Квадрокоптер", "SN 000123", "Ветер 3 м/с", "Иванов И. И.", ""};
        (void)store.save_survey(survey);
      }
    }
    auto site = store.create_object("Облёты с логами");
    flown = *store.create_survey(site->id, {2024, 5, 17}, "", {});
    const fs::path source = root / "card";
    fs::create_directories(source);
    for (int flight = 0; flight < flights_per_survey; ++flight) {
      const fs::path log = source / fmt::format("LOG{}.CSV", flight);
      (void)olvix::store::write_file_atomic(log, make_log(flight));
      (void)store.add_flight(flown, log, profile);
    }
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_StoreList(benchmark::State& state) {
  const Store& store = fixture().store;
  for (auto _ : state) {
    auto listed = store.list();
    if (!listed || listed->size() != sites + 1) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(listed);
  }
  state.SetItemsProcessed(state.iterations() * sites * surveys_per_site);  // surveys read
}
BENCHMARK(BM_StoreList)->Unit(benchmark::kMillisecond);

void BM_StoreLoadFlights(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(*f.store.survey_dir(f.flown.object_id, f.flown.id) / "raw"))
    bytes += entry.file_size();
  for (auto _ : state) {
    auto flights = f.store.load_flights(f.flown);
    if (!flights || flights->size() != flights_per_survey || (*flights)[0].measurements.size() != readings_per_flight)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(flights);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * flights_per_survey * readings_per_flight);
}
BENCHMARK(BM_StoreLoadFlights)->Unit(benchmark::kMillisecond);

}  // namespace
