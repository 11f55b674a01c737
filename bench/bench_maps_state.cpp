// maps_state with a stored catalog.json as large as a server's catalog may be (1 MiB, about
// 4 000 regions): the answer as the page gets it, against load_catalog alone, which reads and
// parses the file afresh as every state once did.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"

namespace {

namespace fs = std::filesystem;
namespace m = olvix::app::commands::maps;

struct Fixture {
  fs::path root = fs::temp_directory_path() / fmt::format("olvix-bench-maps-state-{}", ::getpid());
  std::unique_ptr<m::Maps> maps;

  Fixture() {
    m::Catalog catalog;
    catalog.built = "2030-01-01";
    for (int i = 0;; ++i) {
      m::CatalogRegion r;
      r.id = fmt::format("region-{:05}", i);
      r.name = fmt::format("Область номер {}", i);
      r.district = "Центральный";
      r.file = r.id + ".pmtiles";
      r.size = 123'456'789;
      r.sha256 = std::string(64, 'a');
      r.bounds = {30.125, 50.25, 40.5, 60.75};
      catalog.regions.push_back(std::move(r));
      if (olvix::json::to_text(catalog).size() > m::max_server_catalog_bytes - 300) {
        catalog.regions.pop_back();
        break;
      }
    }
    maps = m::Maps::open(std::nullopt, root / "maps");
    std::ofstream(root / "maps" / "catalog.json") << olvix::json::to_text(catalog);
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

void BM_MapsState1MiBCatalog(benchmark::State& state) {
  auto& f = fixture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = m::maps_state(*f.maps);
    if (!answer) state.SkipWithError(answer.error().c_str());
    bytes = answer->size();
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MapsState1MiBCatalog)->Unit(benchmark::kMillisecond);

void BM_LoadCatalogAfresh1MiB(benchmark::State& state) {
  auto& f = fixture();
  std::size_t regions = 0;
  for (auto _ : state) regions = m::load_catalog(*f.maps->store).regions.size();
  state.counters["regions"] = static_cast<double>(regions);
}
BENCHMARK(BM_LoadCatalogAfresh1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
