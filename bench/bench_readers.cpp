// Speed and peak memory of the two log readers on a 30-minute 50 Hz flight (90 000 rows).
//
// Every analysis re-reads every log of a survey, so these run often. Targets on one core:
// BLV >= 300 MB/s, mapped >= 200 MB/s, peak memory of read_flight <= 3 x the file size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "olvix/core/devices/blv.hpp"
#include "olvix/core/devices/csv_mapped.hpp"
#include "olvix/core/devices/read.hpp"

// Counting allocator: the peak of live heap bytes while a reader runs. Its new and delete are
// malloc and free underneath, which GCC cannot see through once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};
void note_alloc(void* p) {
  if (!p) return;
  const auto now = live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept {
  if (!p) return;
  live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace olvix;

constexpr int rows = 90'000;
constexpr int hz = 50;

// A small deterministic generator, so every run reads the same file.
struct Lcg {
  std::uint64_t s = 0x2545F4914F6CDD1Dull;
  double next() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) / 9007199254740992.0;
  }
};

void add_fixed(std::string& out, double v, int decimals, char point) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  (void)ec;
  for (char* c = buf; c < end; ++c) out.push_back(*c == '.' ? point : *c);
}
void add_int(std::string& out, long v, int width = 0) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  for (long len = end - buf; len < width; ++len) out.push_back('0');
  out.append(buf, end);
}

struct Row {
  long num;
  int h, m, s;
  double lon, lat, height, value, light, distance;
  int gps, rotation;
};

template <class Emit>
void flight(Emit emit) {
  Lcg rng;
  double lat = 55.7558231, lon = 37.6173125;
  for (int k = 0; k < rows; ++k) {
    const int second = k / hz;
    lat += (rng.next() - 0.3) * 2e-6;
    lon += (rng.next() - 0.3) * 3e-6;
    Row r{k + 1,
          10 + second / 3600,
          (second / 60) % 60,
          second % 60,
          lon,
          lat,
          40 + rng.next() * 10,
          rng.next() < 0.02 ? 500 + rng.next() * 3000 : rng.next() * 80,
          600 + rng.next() * 400,
          35 + rng.next() * 20,
          10 + static_cast<int>(rng.next() * 8),
          rng.next() < 0.9 ? 1 : 0};
    emit(r);
  }
}

std::string blv_file() {
  std::string out = "num,time,longitude,latitude,height,data,light,distance,gps,rotation\n";
  flight([&](const Row& r) {
    add_int(out, r.num);
    out.append(",24-05-01 ");
    add_int(out, r.h, 2), out.push_back(':'), add_int(out, r.m, 2), out.push_back(':'), add_int(out, r.s, 2);
    out.push_back(',');
    add_fixed(out, r.lon, 7, '.'), out.push_back(','), add_fixed(out, r.lat, 7, '.'), out.push_back(',');
    add_fixed(out, r.height, 1, '.'), out.push_back(','), add_fixed(out, r.value, 1, '.'), out.push_back(',');
    add_fixed(out, r.light, 0, '.'), out.push_back(','), add_fixed(out, r.distance, 1, '.'), out.push_back(',');
    add_int(out, r.gps), out.push_back(','), add_int(out, r.rotation);
    out.append("\r\n");
  });
  return out;
}

// The same flight as semicolon text with decimal commas; every tenth value is quoted.
std::string mapped_file() {
  std::string out = "Время;Широта;Долгота;Концентрация;Высота;Сигнал;Дальность;Спутники;Сканирование\n";
  flight([&](const Row& r) {
    out.append("01.05.2024 ");
    add_int(out, r.h, 2), out.push_back(':'), add_int(out, r.m, 2), out.push_back(':'), add_int(out, r.s, 2);
    out.push_back(';');
    add_fixed(out, r.lat, 7, ','), out.push_back(';'), add_fixed(out, r.lon, 7, ','), out.push_back(';');
    const bool quoted = r.num % 10 == 0;
    if (quoted) out.push_back('"');
    add_fixed(out, r.value, 1, ',');
    if (quoted) out.push_back('"');
    out.push_back(';');
    add_fixed(out, r.height, 1, ','), out.push_back(';'), add_fixed(out, r.light, 0, ','), out.push_back(';');
    add_fixed(out, r.distance, 1, ','), out.push_back(';'), add_int(out, r.gps), out.push_back(';');
    add_int(out, r.rotation);
    out.push_back('\n');
  });
  return out;
}

devices::CsvMapping mapping() {
  devices::CsvMapping m;
  m.delimiter = U';';
  m.skip_rows = 1;
  m.time = 0;
  m.time_format = "%d.%m.%Y %H:%M:%S";
  m.lat = 1;
  m.lon = 2;
  m.value = 3;
  m.height = 4;
  m.signal = 5;
  m.range = 6;
  m.satellites = 7;
  m.scanning = 8;
  return m;
}

template <class Read>
void run(benchmark::State& state, const std::string& text, Read read) {
  std::size_t readings = 0;
  for (auto _ : state) {
    auto got = read(text);
    if (!got) {
      state.SkipWithError(got.error().text.c_str());
      return;
    }
    readings = got->measurements.size();
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["readings"] = static_cast<double>(readings);
}

void BM_BlvParse(benchmark::State& state) {
  static const std::string text = blv_file();
  run(state, text, [](const std::string& t) { return devices::blv::parse(t, 480 * 60); });
}
BENCHMARK(BM_BlvParse)->Unit(benchmark::kMillisecond);

void BM_MappedParse(benchmark::State& state) {
  static const std::string text = mapped_file();
  static const devices::CsvMapping m = mapping();
  run(state, text, [](const std::string& t) { return devices::csv_mapped::parse(t, m, 480 * 60); });
}
BENCHMARK(BM_MappedParse)->Unit(benchmark::kMillisecond);

// The whole read from a file, as an analysis does it; reports peak heap / file size.
void read_file_bench(benchmark::State& state, const std::string& text, const devices::DeviceProfile& profile,
                     const char* name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  double peak_ratio = 0;
  for (auto _ : state) {
    peak_bytes = live_bytes.load();
    const std::int64_t base = live_bytes.load();
    auto got = devices::read_flight(path, profile);
    if (!got) {
      state.SkipWithError(got.error().text.c_str());
      break;
    }
    peak_ratio = static_cast<double>(peak_bytes.load() - base) / static_cast<double>(text.size());
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["peak_x_file"] = peak_ratio;
  std::filesystem::remove(path);
}

void BM_ReadFlightBlv(benchmark::State& state) {
  static const std::string text = blv_file();
  read_file_bench(state, text, devices::DeviceProfile::blv_ch4_400(), "olvix_bench_blv.csv");
}
BENCHMARK(BM_ReadFlightBlv)->Unit(benchmark::kMillisecond);

void BM_ReadFlightMapped(benchmark::State& state) {
  static const std::string text = mapped_file();
  devices::DeviceProfile profile{"bench", "bench", devices::format::Csv{mapping()}, 480};
  read_file_bench(state, text, profile, "olvix_bench_mapped.csv");
}
BENCHMARK(BM_ReadFlightMapped)->Unit(benchmark::kMillisecond);

}  // namespace
