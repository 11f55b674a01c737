// Route files of a whole network: reading, conversion to WGS84 and distance queries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "olvix/core/crs.hpp"
#include "olvix/core/tracks/distance.hpp"
#include "olvix/core/tracks/gauss_kruger.hpp"
#include "olvix/core/tracks/kml.hpp"
#include "olvix/core/tracks/read.hpp"

namespace {

using namespace olvix;

constexpr int network_lines = 1000;
constexpr int vertices_per_line = 1000;  // 10⁶ vertices in all

void append_number(std::string& out, double v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

std::filesystem::path write_temp(const std::string& name, const std::string& bytes) {
  auto path = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

// A file in the temporary folder, removed when the benchmarks end.
struct TempFile {
  std::filesystem::path path;
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

// Pipelines wandering across Gauss–Krüger zone 7 (SK-42), as LWPOLYLINE entities.
const std::filesystem::path& network_dxf() {
  static const TempFile file{[] {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> start_x(7300000, 7700000), start_y(6000000, 6400000), step(-150, 150);
    std::string text = "0\nSECTION\n2\nENTITIES\n";
    for (int line = 0; line < network_lines; ++line) {
      text += "0\nLWPOLYLINE\n8\npipe\n90\n" + std::to_string(vertices_per_line) + "\n70\n0\n";
      double x = start_x(rng), y = start_y(rng);
      for (int v = 0; v < vertices_per_line; ++v) {
        x += step(rng);
        y += step(rng);
        text += "10\n";
        append_number(text, x);
        text += "\n20\n";
        append_number(text, y);
        text += "\n";
      }
    }
    text += "0\nENDSEC\n0\nEOF\n";
    return write_temp("network.dxf", text);
  }()};
  return file.path;
}

// 50 MB of LineStrings and no Point.
const std::string& big_kml() {
  static const std::string text = [] {
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> step(-0.001, 0.001);
    std::string s = "<?xml version=\"1.0\"?><kml><Document>\n";
    double lon = 37.6, lat = 55.7;
    while (s.size() < 50'000'000) {
      s += "<Placemark><name>pipe</name><LineString><coordinates>";
      for (int v = 0; v < 200; ++v) {
        lon += step(rng);
        lat += step(rng);
        append_number(s, lon);
        s += ',';
        append_number(s, lat);
        s += ",0 ";
      }
      s += "</coordinates></LineString></Placemark>\n";
    }
    return s + "</Document></kml>";
  }();
  return text;
}

const tracks::TrackOptions zone_from_file{tracks::crs_choice::GaussKruger{std::nullopt, tracks::DatumName::sk42}, false};

void BM_ReadGaussKrugerDxf(benchmark::State& state) {
  const auto& path = network_dxf();
  for (auto _ : state) {
    auto track = tracks::read_route(path, zone_from_file);
    if (!track) state.SkipWithError(track.error().text.c_str());
    benchmark::DoNotOptimize(track);
  }
  state.SetItemsProcessed(state.iterations() * network_lines * vertices_per_line);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadGaussKrugerDxf)->Unit(benchmark::kMillisecond);

void BM_KmlLineStrings50MB(benchmark::State& state) {
  const std::string& text = big_kml();
  for (auto _ : state) {
    auto raw = tracks::kml(text);
    benchmark::DoNotOptimize(raw);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_KmlLineStrings50MB)->Unit(benchmark::kMillisecond);

void BM_ConvertGaussKrugerToWgs84(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> x(7300000, 7700000), y(6000000, 6400000);
  std::vector<std::array<double, 2>> points(1'000'000);
  for (auto& p : points) p = {x(rng), y(rng)};
  const crs::Conversion convert(tracks::gauss_kruger(7, tracks::DatumName::sk42));
  for (auto _ : state) {
    double sum = 0;
    for (const auto& p : points) {
      auto [lon, lat] = convert(p[0], p[1]);
      sum += lon + lat;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_ConvertGaussKrugerToWgs84)->Unit(benchmark::kMillisecond);

const std::vector<tracks::Track>& network_wgs84() {
  static const std::vector<tracks::Track> network = [] {
    auto track = tracks::read_route(network_dxf(), zone_from_file);
    return std::vector<tracks::Track>{track ? *track : tracks::Track{}};
  }();
  return network;
}

std::vector<std::array<double, 2>> queries() {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> lat(54.1, 57.6), lon(35.6, 42.3);
  std::vector<std::array<double, 2>> q(500);
  for (auto& p : q) p = {lat(rng), lon(rng)};
  return q;
}

void BM_BuildTrackIndex(benchmark::State& state) {
  const auto& network = network_wgs84();
  for (auto _ : state) {
    tracks::TrackIndex index(network);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_BuildTrackIndex)->Unit(benchmark::kMillisecond);

void BM_500QueriesIndexed(benchmark::State& state) {
  const auto& network = network_wgs84();
  const tracks::TrackIndex index(network);
  const auto q = queries();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& p : q) sum += index.distance(p[0], p[1]).value_or(0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_500QueriesIndexed)->Unit(benchmark::kMillisecond);

void BM_500QueriesPlainScan(benchmark::State& state) {
  const auto& network = network_wgs84();
  const auto q = queries();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& p : q) sum += tracks::distance_to_tracks(network, p[0], p[1]).value_or(0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_500QueriesPlainScan)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
