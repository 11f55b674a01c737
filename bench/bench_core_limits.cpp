// Files far beyond a real flight or route network: the time and the peak heap of refusing them,
// and of reading route files of about 64 MiB (KML, GeoJSON, DXF) that are accepted. The target
// for the accepted ones is a peak heap of at most 3 times the text size.
//
// The heap is counted by replacing the global operator new in this program only; `peak_heap_MB`
// is the most held at once during one read, above what was held before it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>

#include "olvix/core/devices/read.hpp"
#include "olvix/core/tracks/dxf.hpp"
#include "olvix/core/tracks/read.hpp"

namespace {

std::atomic<std::size_t> heap_now{0}, heap_peak{0};

void count_allocation(void* p) {
  const std::size_t now = heap_now.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t peak = heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

// GCC pairs the free() below with the operator new it replaced and calls it a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  count_allocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  heap_now.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p) count_allocation(p);
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

using namespace olvix;
namespace fs = std::filesystem;

constexpr std::size_t route_bytes = std::size_t{64} << 20;

// Runs `read` once per iteration and reports its time, its peak heap and that peak against
// `text_bytes`.
template <class Read>
void measure(benchmark::State& state, std::size_t text_bytes, Read&& read) {
  double peak_mb = 0;
  for (auto _ : state) {
    const std::size_t before = heap_now.load();
    heap_peak.store(before);
    read(state);
    peak_mb = std::max(peak_mb, static_cast<double>(heap_peak.load() - before) / (1 << 20));
  }
  state.counters["peak_heap_MB"] = peak_mb;
  if (text_bytes > 0) {
    state.counters["text_MB"] = static_cast<double>(text_bytes) / (1 << 20);
    state.counters["heap_per_text"] = peak_mb / (static_cast<double>(text_bytes) / (1 << 20));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
  }
}

// A file in the temporary folder, removed when the benchmarks end.
struct TempFile {
  fs::path path;
  ~TempFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
};

fs::path temp_name(const std::string& name) {
  return fs::temp_directory_path() / (std::to_string(::getpid()) + "-limits-" + name);
}

fs::path write_temp(const std::string& name, const std::string& bytes) {
  const fs::path path = temp_name(name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

void append_number(std::string& out, double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

// Pipelines of 1000 vertices wandering near Moscow, as a real network would be written.
template <class Line>
std::string network(std::size_t bytes, std::string head, std::string_view tail, Line&& line) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> step(-0.0002, 0.0002);
  std::string text = std::move(head);
  text.reserve(bytes + (1 << 20));
  double lon = 37.6, lat = 55.7;
  for (int n = 0; text.size() < bytes; ++n) {
    std::vector<std::array<double, 2>> vertices(1000);
    for (auto& v : vertices) {
      lon += step(rng);
      lat += step(rng);
      v = {lon, lat};
    }
    line(text, vertices, n);
  }
  text += tail;
  return text;
}

const TempFile& kml_file() {
  static const TempFile file{write_temp("network.kml", network(route_bytes, "<?xml version=\"1.0\"?><kml><Document>\n",
                                                               "</Document></kml>\n", [](std::string& s, const auto& v, int) {
    s += "<Placemark><name>pipe</name><LineString><coordinates>";
    for (const auto& p : v) {
      append_number(s, p[0]);
      s += ',';
      append_number(s, p[1]);
      s += ",0 ";
    }
    s += "</coordinates></LineString></Placemark>\n";
  }))};
  return file;
}

const TempFile& geojson_file() {
  static const TempFile file{write_temp("network.geojson",
                                        network(route_bytes, "{\"type\":\"FeatureCollection\",\"features\":[\n", "]}\n",
                                                [](std::string& s, const auto& v, int n) {
    if (n > 0) s += ",\n";
    s += "{\"type\":\"Feature\",\"properties\":{\"name\":\"pipe\"},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[";
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k > 0) s += ',';
      s += '[';
      append_number(s, v[k][0]);
      s += ',';
      append_number(s, v[k][1]);
      s += ']';
    }
    s += "]}}";
  }))};
  return file;
}

// Gauss–Krüger zone 7 eastings and northings, as LWPOLYLINE entities.
const TempFile& dxf_file() {
  static const TempFile file{write_temp("network.dxf", network(route_bytes, "0\nSECTION\n2\nENTITIES\n", "0\nENDSEC\n0\nEOF\n",
                                                               [](std::string& s, const auto& v, int) {
    s += "0\nLWPOLYLINE\n8\npipe\n90\n1000\n70\n0\n";
    for (const auto& p : v) {
      s += "10\n";
      append_number(s, 7500000 + (p[0] - 37.6) * 62000);
      s += "\n20\n";
      append_number(s, 6170000 + (p[1] - 55.7) * 111000);
      s += "\n";
    }
  }))};
  return file;
}

void read_route(benchmark::State& state, const fs::path& path, const tracks::TrackOptions& options) {
  auto track = tracks::read_route(path, options);
  if (!track) state.SkipWithError(track.error().text.c_str());
  benchmark::DoNotOptimize(track);
}

void BM_RouteKml64MiB(benchmark::State& state) {
  const auto& file = kml_file();
  measure(state, fs::file_size(file.path), [&](benchmark::State& s) { read_route(s, file.path, {}); });
}
BENCHMARK(BM_RouteKml64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RouteGeojson64MiB(benchmark::State& state) {
  const auto& file = geojson_file();
  measure(state, fs::file_size(file.path), [&](benchmark::State& s) { read_route(s, file.path, {}); });
}
BENCHMARK(BM_RouteGeojson64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RouteDxf64MiB(benchmark::State& state) {
  const auto& file = dxf_file();
  const tracks::TrackOptions zone{tracks::crs_choice::GaussKruger{std::nullopt, tracks::DatumName::sk42}, false};
  measure(state, fs::file_size(file.path), [&](benchmark::State& s) { read_route(s, file.path, zone); });
}
BENCHMARK(BM_RouteDxf64MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// The DXF network again, every vertex carrying a bulge: each segment a gentle bend of up to 7°
// of sweep either way, as a drawing made of arcs writes it (group 42 after the vertex). The same
// vertices without the bulges are the file it is measured against, a little smaller.
struct BulgeFiles {
  TempFile with, without;
};

const BulgeFiles& bulge_files() {
  static const BulgeFiles files = [] {
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<double> bend(-0.0306, 0.0306);  // tan(7° / 4)
    std::string plain = "0\nSECTION\n2\nENTITIES\n";
    const std::string with = network(route_bytes, plain, "0\nENDSEC\n0\nEOF\n", [&](std::string& s, const auto& v, int) {
      const std::string head = "0\nLWPOLYLINE\n8\npipe\n90\n1000\n70\n0\n";
      s += head;
      plain += head;
      for (const auto& p : v) {
        std::string vertex = "10\n";
        append_number(vertex, 7500000 + (p[0] - 37.6) * 62000);
        vertex += "\n20\n";
        append_number(vertex, 6170000 + (p[1] - 55.7) * 111000);
        vertex += "\n";
        s += vertex;
        plain += vertex;
        s += "42\n";
        append_number(s, bend(rng));
        s += "\n";
      }
    });
    plain += "0\nENDSEC\n0\nEOF\n";
    return BulgeFiles{{write_temp("bulges.dxf", with)}, {write_temp("no-bulges.dxf", plain)}};
  }();
  return files;
}

// Times `read` (a route or a `Raw`, refused or not) as `measure` does and counts the positions
// of its lines.
template <class Read>
void measure_lines(benchmark::State& state, std::size_t text_bytes, Read&& read) {
  std::size_t positions = 0;
  measure(state, text_bytes, [&](benchmark::State& s) {
    auto got = read();
    if (!got) {
      s.SkipWithError(got.error().text.c_str());
      return;
    }
    positions = 0;
    for (const auto& line : got->lines) positions += line.size();
    benchmark::DoNotOptimize(got);
  });
  state.counters["positions_M"] = static_cast<double>(positions) / 1e6;
}

void read_dxf_network(benchmark::State& state, const fs::path& path) {
  const tracks::TrackOptions zone{tracks::crs_choice::GaussKruger{std::nullopt, tracks::DatumName::sk42}, false};
  measure_lines(state, fs::file_size(path), [&] { return tracks::read_route(path, zone); });
}

void BM_RouteDxfBulgeOnEveryVertex(benchmark::State& state) { read_dxf_network(state, bulge_files().with.path); }
BENCHMARK(BM_RouteDxfBulgeOnEveryVertex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RouteDxfSameVerticesNoBulge(benchmark::State& state) { read_dxf_network(state, bulge_files().without.path); }
BENCHMARK(BM_RouteDxfSameVerticesNoBulge)->Unit(benchmark::kMillisecond)->Iterations(3);

// The DXF reader alone on the same two texts, without the file read and the conversion (which
// costs most of a read, and once per position, arc points included).
void parse_dxf_network(benchmark::State& state, const fs::path& path) {
  std::string text(fs::file_size(path), '\0');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file || std::fread(text.data(), 1, text.size(), file) != text.size()) state.SkipWithError("cannot read the file");
  if (file) std::fclose(file);
  measure_lines(state, text.size(), [&] { return tracks::dxf(text); });
}

void BM_DxfReaderBulgeOnEveryVertex(benchmark::State& state) { parse_dxf_network(state, bulge_files().with.path); }
BENCHMARK(BM_DxfReaderBulgeOnEveryVertex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DxfReaderSameVerticesNoBulge(benchmark::State& state) { parse_dxf_network(state, bulge_files().without.path); }
BENCHMARK(BM_DxfReaderSameVerticesNoBulge)->Unit(benchmark::kMillisecond)->Iterations(3);

// About 0.5 MB of archive inflating to just under 512 MiB of "1,2 ": refused for its positions.
const TempFile& dense_kmz() {
  static const TempFile file{[] {
    const fs::path path = temp_name("dense.kmz");
    std::string kml = "<kml><Placemark><MultiGeometry><Point><coordinates>";
    const std::string_view tail = "</coordinates></Point></MultiGeometry></Placemark></kml>";
    const std::size_t tuples = ((std::size_t{512} << 20) - kml.size() - tail.size() - 64) / 4;
    kml.reserve(kml.size() + 4 * tuples + tail.size());
    for (std::size_t k = 0; k < tuples; ++k) kml += "1,2 ";
    kml += tail;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t* source = zip_source_buffer(zip, kml.data(), kml.size(), 0);
    zip_file_add(zip, "doc.kml", source, ZIP_FL_OVERWRITE);
    zip_close(zip);
    return path;
  }()};
  return file;
}

void BM_DenseKmzRefused(benchmark::State& state) {
  const auto& file = dense_kmz();
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(file.path)) / (1 << 20);
  measure(state, 0, [&](benchmark::State& s) {
    auto track = tracks::read_route(file.path, {});
    if (track) s.SkipWithError("the dense KMZ was accepted");
    else benchmark::DoNotOptimize(track.error().text.data());
  });
}
BENCHMARK(BM_DenseKmzRefused)->Unit(benchmark::kMillisecond)->Iterations(2);

// A 1 GiB log: a BLV header followed by a hole, sparse on the disk.
const TempFile& huge_log() {
  static const TempFile file{[] {
    const fs::path path = write_temp("huge.csv", "num,time,longitude,latitude,height,data\n1,24-05-01 10:00:00,37.5,55.5,40,100\n");
    if (::truncate(path.c_str(), off_t{1} << 30) != 0) std::abort();
    return path;
  }()};
  return file;
}

void BM_HugeLogRefused(benchmark::State& state) {
  const auto& file = huge_log();
  measure(state, 0, [&](benchmark::State& s) {
    auto flight = devices::read_flight(file.path, devices::DeviceProfile::blv_ch4_400());
    if (flight) s.SkipWithError("the 1 GiB log was accepted");
    benchmark::DoNotOptimize(devices::detect(file.path));
  });
}
BENCHMARK(BM_HugeLogRefused)->Unit(benchmark::kMicrosecond);

}  // namespace
