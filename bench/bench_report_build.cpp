// The act as the preview rebuilds it on every option change: build::build and the Document
// JSON for 10 flights, 15 hotspots (10 cards of 2 photos of 5 MB each, handed out by an
// in-memory loader), 3 rings, 200 placed photos, routes and a 2 MB map. The photos and the map
// are shared buffers: the counters show the heap the finished act and its JSON hold (glibc's
// mallinfo2), so a copied photo (5 MB) or map would stand out at once, and the run fails when a
// picture does not point into the loader's own buffer.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "olvix/report/build.hpp"
#include "olvix/report/model.hpp"

namespace {

using namespace olvix;
using report::build::ReportInput;

constexpr int flights = 10;
constexpr int hotspot_count = 15;
constexpr int photo_count = 200;
constexpr std::size_t photo_bytes = 5u << 20;
constexpr std::size_t map_bytes = 2u << 20;
constexpr std::int64_t start_s = 1772701200;  // 2026-03-05T09:00:00Z
constexpr std::int64_t flight_s = 30 * 60;
constexpr std::int64_t gap_s = 5 * 60;

// A JPEG frame header followed by filler up to `size` bytes.
report::model::Bytes big_jpeg(std::size_t size, std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08,
                                     static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width), 3};
  bytes.resize(size, 0x5A);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

datetime::Instant at_s(std::int64_t s) { return {s, 0}; }

struct Act {
  ReportInput input;
  std::shared_ptr<std::map<std::string, report::model::Bytes, std::less<>>> shelf;
};

Act make_act() {
  Act act;
  act.shelf = std::make_shared<std::map<std::string, report::model::Bytes, std::less<>>>();
  ReportInput& in = act.input;
  in.version = "1.0.0";
  in.now = at_s(start_s);
  in.map = big_jpeg(map_bytes, 1600, 900);
  in.object.name = "Газопровод-отвод к ГРС «Заречная»";
  in.object.location = "Тверская обл.";
  in.survey.date = {2026, 3, 5};
  in.survey.details.conclusion = "Выявлены участки повышенной концентрации.\nРекомендуется проверка на месте.";
  in.options.requisites.approver_name = "Иванов И. И.";
  in.options.requisites.organization = "ООО «Газ-Контроль»";
  for (int f = 0; f < flights; ++f) {
    const std::int64_t from = start_s + f * (flight_s + gap_s);
    in.survey.flights.push_back({fmt::format("flight-{}.txt", f), "", devices::DeviceProfile::blv_ch4_400()});
    analysis::FlightView view;
    view.stored = fmt::format("flight-{}.txt", f);
    view.summary.file_name = view.stored;
    view.summary.started = at_s(from);
    view.summary.ended = at_s(from + flight_s);
    view.summary.records = 18000;
    view.summary.valid = 17500;
    view.summary.max_ppm_m = 1500.0 + f;
    view.summary.track_m = 12000.5;
    in.analysis.flights.push_back(std::move(view));
  }
  for (int h = 0; h < hotspot_count; ++h) {
    hotspots::Hotspot hotspot;
    hotspot.number = static_cast<std::uint64_t>(h + 1);
    hotspot.lat = 56.85 + h * 0.001;
    hotspot.lon = 35.9 + h * 0.001;
    hotspot.peak_ppm_m = 3000.0 - h * 100;
    hotspot.peak_flight = static_cast<std::uint64_t>(h % flights);
    const std::int64_t peak = start_s + (h % flights) * (flight_s + gap_s) + 600 + h * 10;
    hotspot.peak_time = at_s(peak);
    hotspot.first_time = at_s(peak - 20);
    hotspot.last_time = at_s(peak + 20);
    hotspot.mean_ppm_m = 800;
    hotspot.points = 12;
    hotspot.extent_m = 9.5;
    hotspot.uncertainty_m = 6.2;
    hotspot.level = h < 5 ? settings::Level::high : settings::Level::elevated;
    hotspot.located = h % 4 == 3 ? hotspots::Located::beams : hotspots::Located::nadir;
    hotspot.views = 2;
    hotspot.slant_points = 3;
    hotspot.track_distance_m = 4.0 + h;
    in.analysis.search.hotspots.push_back(hotspot);
  }
  in.analysis.search.spikes.resize(4);
  for (int r = 0; r < 3; ++r)
    in.analysis.search.rings.push_back({.flight = 0, .seq = 1, .time = at_s(start_s + 100 + r), .lat = 56.9,
                                        .lon = 35.95, .radius_m = 40, .peak_ppm_m = 400, .points = 2,
                                        .level = settings::Level::elevated});
  // Two photos near the peak of each of the first ten hotspots, the rest spread over the flights.
  for (int p = 0; p < photo_count; ++p) {
    photos::PlacedPhoto photo;
    photo.file_name = fmt::format("DJI_{:04}.JPG", p);
    photo.path = photo.file_name;
    if (p < 20) {
      const auto& h = in.analysis.search.hotspots[static_cast<std::size_t>(p / 2)];
      photo.flight = h.peak_flight;
      photo.time = at_s(h.peak_time.seconds + (p % 2 ? 4 : -3));
      (*act.shelf)[photo.file_name] = big_jpeg(photo_bytes, 4000, 3000);
    } else {
      photo.flight = static_cast<std::uint64_t>(p % flights);
      photo.time = at_s(start_s + (p % flights) * (flight_s + gap_s) + 1200 + p);
    }
    in.analysis.photos.push_back(std::move(photo));
  }
  for (const char* source : {"a.kml", "b.shp", "c.dxf"})
    in.analysis.tracks.push_back({.id = "t1", .name = "route", .source = source, .lines = {}, .points = {}});
  in.photo_loader = [shelf = act.shelf](std::string_view name) -> report::model::Bytes {
    auto it = shelf->find(name);
    return it == shelf->end() ? nullptr : it->second;
  };
  return act;
}

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// True when every picture of the act shares its buffer with the loader's or the input's map.
bool pictures_shared(const report::model::Document& doc, const Act& act) {
  std::size_t photos = 0;
  bool shared = true;
  const auto from_shelf = [&](const report::model::Image& image) {
    auto it = act.shelf->find(image.source);
    ++photos;
    shared = shared && it != act.shelf->end() && it->second.get() == image.bytes.get();
  };
  for (const auto& block : doc.blocks) {
    if (const auto* pair = std::get_if<report::model::PicturePair>(&block)) {
      from_shelf(pair->left.first);
      if (pair->right) from_shelf(pair->right->first);
    } else if (const auto* picture = std::get_if<report::model::Picture>(&block)) {
      shared = shared && picture->image.bytes.get() == act.input.map.get();
    }
  }
  return shared && photos == 20;
}

void BM_ReportBuildAndJson(benchmark::State& state) {
  const Act act = make_act();
  std::size_t json_bytes = 0;
  std::size_t held_bytes = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    report::model::Document doc = report::build::build(act.input);
    std::string text = report::model::to_json(doc);
    held_bytes = heap_in_use() - before;
    json_bytes = text.size();
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
    if (!pictures_shared(doc, act)) {
      state.SkipWithError("a picture was copied or is missing");
      break;
    }
  }
  state.counters["held_KiB"] = static_cast<double>(held_bytes) / 1024.0;
  state.counters["json_KiB"] = static_cast<double>(json_bytes) / 1024.0;
}
BENCHMARK(BM_ReportBuildAndJson)->Unit(benchmark::kMicrosecond);

}  // namespace
