// Map tile lookups: Pmtiles::tile with its gunzip, the directory walk alone, MapStore::tile
// and the pmt scheme's whole answer (tile_response) over 86 installed regions, on an archive of about 100 000 tile ids over zooms 0-14 with
// leaf directories and 100 KB tiles, gzip-compressed and stored as a few hundred payloads.
//
// With OLVIX_MAPS_BENCH_OUT set to a folder, the archive and the z/x/y list are also written
// there for the npm reader's timing (maps/ref/read.mjs --time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>

#include "olvix/app/commands/maps.hpp"
#include "olvix/maps/pmtiles.hpp"
#include "olvix/maps/store.hpp"
#include "support/archive.hpp"

namespace {

namespace fs = std::filesystem;
namespace t = olvix::maps::testing;
using olvix::maps::pmtiles::Pmtiles;
using olvix::maps::store::MapStore;

using Zxy = std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>;

constexpr int payloads = 300;
constexpr std::size_t tile_bytes = 100 * 1000;

// Vector tiles compress about four to one; text drawn from a small vocabulary does too.
std::string payload(int index) {
  static const char* words[] = {"road", "river", "forest", "building", "pipeline", "name:ru", "highway", "water",
                                "landuse", "boundary", "\x01\x02\x03", "\x7f\x10", "place", "poi", "rail"};
  std::mt19937 rng(static_cast<unsigned>(index));
  std::string out;
  out.reserve(tile_bytes);
  while (out.size() < tile_bytes) {
    out += words[rng() % std::size(words)];
    out.push_back(static_cast<char>(rng() & 0xFF));
  }
  out.resize(tile_bytes);
  return out;
}

struct Fixture {
  fs::path root = fs::temp_directory_path() / fmt::format("olvix-bench-maps-{}", ::getpid());
  std::vector<Zxy> tiles;
  std::shared_ptr<const Pmtiles> archive;
  std::unique_ptr<MapStore> store;
  std::unique_ptr<olvix::app::commands::maps::Maps> maps;
  std::vector<std::string> detail_paths;  // "/detail/z/x/y" of every tile, in lookup order

  Fixture() {
    fs::create_directories(root / "maps");
    // Zooms 0-6 whole, then 11 800 Hilbert-contiguous tiles of each zoom 7-14 from its middle.
    std::vector<std::string> bodies;
    for (int i = 0; i < payloads; ++i) bodies.push_back(payload(i));
    t::ArchiveSpec spec;
    spec.leaf_levels = 1;
    spec.leaf_size = 4096;
    std::mt19937 rng(7);
    for (std::uint8_t z = 0; z <= 14; ++z) {
      const std::uint64_t n = std::uint64_t{1} << z;
      const std::uint64_t count = z <= 6 ? n * n : 11'800;
      const std::uint64_t first_id = t::tile_id(z, 0, 0) + (z <= 6 ? 0 : n * n / 2);
      for (std::uint64_t k = 0; k < count; ++k) spec.tiles.push_back({first_id + k, bodies[rng() % payloads]});
    }
    const std::string bytes = t::make_archive(spec);
    const fs::path target = root / "maps" / "target.pmtiles";
    std::ofstream(target, std::ios::binary) << bytes;
    archive = *Pmtiles::open(target);
    // The lookup list: every tile of the archive, in random order.
    for (const auto& tile : spec.tiles) tiles.push_back(t::tile_zxy(tile.tile_id));
    std::shuffle(tiles.begin(), tiles.end(), rng);
    // 85 more regions with small archives, all sorted before the target: one spans every
    // longitude (like chukotka) and is asked for every tile, the others lie in a southern band.
    for (int r = 0; r < 85; ++r) {
      t::ArchiveSpec small;
      small.tiles = {{t::tile_id(14, 0, 0), "small"}};
      small.bounds = r == 0 ? std::array<double, 4>{-180.05, 30, 180.05, 80}
                            : std::array<double, 4>{-170.0 + r, -60, -169.5 + r, -50};
      std::ofstream(root / "maps" / fmt::format("{}{:02}.pmtiles", r == 0 ? "a-wide" : "r", r), std::ios::binary)
          << t::make_archive(small);
    }
    store = MapStore::open(std::nullopt, root / "maps");
    maps = olvix::app::commands::maps::Maps::open(std::nullopt, root / "maps");
    for (const auto& [z, x, y] : tiles) detail_paths.push_back(fmt::format("/detail/{}/{}/{}", +z, x, y));
    if (const char* out = std::getenv("OLVIX_MAPS_BENCH_OUT")) {
      fs::create_directories(out);
      fs::copy_file(target, fs::path(out) / "bench.pmtiles", fs::copy_options::overwrite_existing);
      std::ofstream list(fs::path(out) / "bench.zxy");
      for (const auto& [z, x, y] : tiles) list << +z << ' ' << x << ' ' << y << '\n';
    }
    warm();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void warm() {
    for (const auto& [z, x, y] : tiles) (void)archive->locate(z, x, y);
    for (const auto& [id, region] : store->regions())
      for (const auto& [z, x, y] : tiles) (void)region->locate(z, x, y);
    for (const auto& [id, region] : maps->store->regions())
      for (const auto& [z, x, y] : tiles) (void)region->locate(z, x, y);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PmtilesTile(benchmark::State& state) {
  auto& f = fixture();
  std::size_t k = 0, bytes = 0;
  for (auto _ : state) {
    const auto& [z, x, y] = f.tiles[k++ % f.tiles.size()];
    auto got = f.archive->tile(z, x, y);
    if (!got || !*got) state.SkipWithError("tile missing");
    bytes += (*got)->size();
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["leaves_cached"] = static_cast<double>(f.archive->leaf_cache_size());
  state.counters["file_MB"] = static_cast<double>(fs::file_size(f.archive->path())) / 1e6;
  state.counters["tiles"] = static_cast<double>(f.tiles.size());
}
BENCHMARK(BM_PmtilesTile)->Unit(benchmark::kMicrosecond);

void BM_PmtilesDirectoryWalk(benchmark::State& state) {
  auto& f = fixture();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [z, x, y] = f.tiles[k++ % f.tiles.size()];
    auto got = f.archive->locate(z, x, y);
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PmtilesDirectoryWalk)->Unit(benchmark::kNanosecond);

void BM_MapStoreTile86Regions(benchmark::State& state) {
  auto& f = fixture();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [z, x, y] = f.tiles[k++ % f.tiles.size()];
    auto got = f.store->tile(true, z, x, y);
    if (!got || !*got) state.SkipWithError("tile missing");
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["regions"] = static_cast<double>(f.store->regions().size());
}
BENCHMARK(BM_MapStoreTile86Regions)->Unit(benchmark::kMicrosecond);

// What one pmt request of the detail layer costs on its thread: the path parsed, the region
// chosen, the tile read and inflated, the answer made.
void BM_TileResponse86Regions(benchmark::State& state) {
  auto& f = fixture();
  std::size_t k = 0;
  for (auto _ : state) {
    auto answer = olvix::app::commands::maps::tile_response(*f.maps, f.detail_paths[k++ % f.detail_paths.size()]);
    if (answer.status != 200 || answer.body.empty()) state.SkipWithError("tile missing");
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TileResponse86Regions)->Unit(benchmark::kMicrosecond);

// The store's own share: the serving test over 86 regions, the snapshot and the lookups that
// find nothing, without the tile read itself.
void BM_MapStoreSelectOnly(benchmark::State& state) {
  auto& f = fixture();
  std::size_t k = 0;
  for (auto _ : state) {
    const auto& [z, x, y] = f.tiles[k++ % f.tiles.size()];
    const auto box = olvix::maps::store::tile_box(z, x, y);
    int serving = 0;
    for (const auto& [id, region] : f.store->regions())
      if (olvix::maps::store::serves(*region, z, box)) {
        ++serving;
        benchmark::DoNotOptimize(region->locate(z, x, y));
      }
    benchmark::DoNotOptimize(serving);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_MapStoreSelectOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {
void BM_GunzipOnly(benchmark::State& state) {
  const std::string raw = payload(1);
  const std::string gz = t::gzip(raw);
  const auto* p = reinterpret_cast<const std::uint8_t*>(gz.data());
  for (auto _ : state) {
    auto out = olvix::maps::pmtiles::gunzip({p, gz.size()});
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
  state.counters["ratio"] = static_cast<double>(raw.size()) / static_cast<double>(gz.size());
}
BENCHMARK(BM_GunzipOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
