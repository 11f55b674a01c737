// A 200 MiB and a 1 GiB region from the loopback map server into a temporary maps folder:
// downloaded, hashed and installed by maps_download, with the hash alone and the import of the
// same file (copy, hash, rename) beside it. `peak_rss_growth_MiB` is how far the process's peak
// resident memory rose above its resident memory before the call: flat in the file size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "olvix/app/commands/maps_client.hpp"
#include "olvix/app/commands/maps_download.hpp"
#include "support/archive.hpp"
#include "support/maps_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace m = olvix::app::commands::maps;

constexpr std::size_t region_bytes = std::size_t{1} << 30;
constexpr std::size_t small_region_bytes = std::size_t{200} << 20;

// Kibibytes of a "VmRSS:" or "VmHWM:" line of /proc/self/status.
std::uint64_t status_kib(std::string_view key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key)) return std::stoull(line.substr(key.size()));
  return 0;
}

// Starts a fresh peak (writing 5 to clear_refs resets VmHWM) and returns the resident memory.
std::uint64_t start_peak_kib() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kib("VmRSS:");
}

double peak_growth_mib(std::uint64_t start_kib) {
  const std::uint64_t peak = status_kib("VmHWM:");
  return peak > start_kib ? static_cast<double>(peak - start_kib) / 1024.0 : 0.0;
}

class CountingSink : public olvix::app::EventSink {
 public:
  void emit(std::string_view, std::string) override { count.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<std::uint64_t> count{0};
};

struct Fixture {
  fs::path root;
  std::size_t size;
  std::shared_ptr<const std::string> region;
  std::string sha;
  std::unique_ptr<olvix::testing::LoopbackServer> server;

  explicit Fixture(std::size_t bytes_wanted)
      : root(fs::temp_directory_path() / fmt::format("olvix-bench-download-{}-{}", ::getpid(), bytes_wanted)),
        size(bytes_wanted) {
    auto bytes = std::make_shared<std::string>(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto* words = reinterpret_cast<std::uint64_t*>(bytes->data());
    for (std::size_t i = 0; i < size / 8; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      words[i] = state;
    }
    // A real (if empty) map: header and an empty root directory, then data nothing points at,
    // so the store and the import open it as a region.
    olvix::maps::testing::Header header;
    header.internal_compression = 1;
    header.root_offset = olvix::maps::pmtiles::header_bytes;
    header.root_length = 1;
    const std::string head = olvix::maps::testing::encode_header(header) + std::string(1, '\0');
    bytes->replace(0, head.size(), head);
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes->data(), bytes->size(), digest, &length, EVP_sha256(), nullptr);
    sha = m::to_hex({digest, length});
    region = std::move(bytes);
    server = std::make_unique<olvix::testing::LoopbackServer>(
        olvix::testing::LoopbackServer::Mode::http,
        [this](const olvix::testing::HttpRequest& r) {
          auto reply = olvix::testing::serve_ranged(r, region);
          reply.piece = std::size_t{1} << 20;
          return reply;
        });
  }
  ~Fixture() {
    server.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string catalog() const {
    m::CatalogRegion r;
    r.id = "big";
    r.name = "Большая";
    r.district = "Д";
    r.file = "big.pmtiles";
    r.size = size;
    r.sha256 = sha;
    r.bounds = {0, 0, 1, 1};
    olvix::json::Writer w;
    w.begin_object();
    w.member("built", std::string("2030-01-01"));
    w.key("regions");
    w.begin_array();
    w.value(r);
    w.end_array();
    w.end_object();
    return w.take();
  }
};

Fixture& fixture(std::size_t bytes = region_bytes) {
  static std::map<std::size_t, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[bytes];
  if (!f) f = std::make_unique<Fixture>(bytes);
  return *f;
}

void download(benchmark::State& state, std::size_t bytes) {
  auto& f = fixture(bytes);
  const fs::path folder = f.root / "maps";
  std::uint64_t events = 0;
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    auto maps = m::Maps::open(std::nullopt, folder);
    std::ofstream(folder / "catalog.json") << f.catalog();
    m::Network network;
    network.servers = {f.server->base()};
    CountingSink sink;
    const std::uint64_t start = start_peak_kib();
    state.ResumeTiming();
    auto answer = m::maps_download(*maps, network, &sink, "big");
    state.PauseTiming();
    growth = std::max(growth, peak_growth_mib(start));
    state.ResumeTiming();
    if (!answer) state.SkipWithError(answer.error().c_str());
    events = sink.count.load();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["events"] = static_cast<double>(events);
  state.counters["peak_rss_growth_MiB"] = growth;
}

void BM_Download200MiB(benchmark::State& state) { download(state, small_region_bytes); }
BENCHMARK(BM_Download200MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Download1GiB(benchmark::State& state) { download(state, region_bytes); }
BENCHMARK(BM_Download1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256File1GiB(benchmark::State& state) {
  auto& f = fixture();
  const fs::path file = f.root / "hash.bin";
  fs::create_directories(f.root);
  std::ofstream(file, std::ios::binary).write(f.region->data(), static_cast<std::streamsize>(f.region->size()));
  for (auto _ : state) {
    auto digest = m::sha256_file(file);
    if (!digest || *digest != f.sha) state.SkipWithError("digest");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * region_bytes));
}
BENCHMARK(BM_Sha256File1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Import1GiBWithChecksum(benchmark::State& state) {
  auto& f = fixture();
  const fs::path drive = f.root / "drive";
  fs::create_directories(drive);
  std::ofstream(drive / "big.pmtiles", std::ios::binary).write(f.region->data(), static_cast<std::streamsize>(f.region->size()));
  std::ofstream(drive / "regions.json") << f.catalog();
  const fs::path folder = f.root / "import-maps";
  const std::vector<std::string> paths = {(drive / "big.pmtiles").string()};
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    auto maps = m::Maps::open(std::nullopt, folder);
    state.ResumeTiming();
    auto answer = m::maps_import(*maps, paths);
    if (!answer) state.SkipWithError(answer.error().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * region_bytes));
}
BENCHMARK(BM_Import1GiBWithChecksum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

namespace {

// The transfer alone, as the download does it (one write and one event per piece), without
// the hash and the rename: the download's share of BM_Download1GiB.
void BM_FetchOnly1GiB(benchmark::State& state) {
  auto& f = fixture();
  fs::create_directories(f.root);
  const fs::path part = f.root / "fetch.part";
  std::uint64_t pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(part);
    state.ResumeTiming();
    auto client = m::Client::make({});
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    CountingSink sink;
    std::uint64_t received = 0;
    m::Handlers handlers;
    handlers.on_head = [](const m::Head& head) { return head.status == 200; };
    handlers.on_piece = [&](std::span<const char> piece) {
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) return false;
      received += piece.size();
      sink.emit(m::progress_event, olvix::json::to_text(m::Progress{"big", received, region_bytes}));
      return true;
    };
    const auto outcome = client->get(f.server->base() + "/maps/big.pmtiles", std::nullopt, handlers);
    ::close(fd);
    if (!outcome.ok() || received != region_bytes) state.SkipWithError("fetch");
    pieces = sink.count.load();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * region_bytes));
  state.counters["pieces"] = static_cast<double>(pieces);
}
BENCHMARK(BM_FetchOnly1GiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
