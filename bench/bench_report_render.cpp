// The act's writers: a 40-page act with 20 photos of 5 MB each, and a text-only 40-page act.
// Targets on one core: pdf::render under 150 ms with photos and 30 ms text-only, docx::render
// under 200 ms with photos; peak memory at most 3 x the photo bytes (the photos are shared by
// the document and the writers and copied only into the output).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "olvix/report/docx.hpp"
#include "olvix/report/pdf.hpp"

namespace {

using namespace olvix::report::model;

constexpr std::size_t photo_count = 20;
constexpr std::size_t photo_bytes = 5 * 1000 * 1000;

// A photo's frame header padded to 5 MB: the writers copy JPEG data and never decode it.
Image photo(std::size_t index) {
  std::vector<std::uint8_t> bytes(photo_bytes, static_cast<std::uint8_t>(index));
  const std::uint8_t header[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x0C, 0x00, 0x10, 0x00, 0x03,
                                 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  std::copy(std::begin(header), std::end(header), bytes.begin());
  bytes[bytes.size() - 2] = 0xFF;
  bytes[bytes.size() - 1] = 0xD9;
  return Image{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), "IMG_" + std::to_string(index) + ".jpg",
               4096, 3072};
}

const std::string running_text =
    "Дистанционный метод выявляет участки повышенной концентрации метана в воздухе вдоль луча прибора. "
    "Выявленный очаг является указанием для проверки на месте и сам по себе не подтверждает наличие утечки; "
    "отсутствие очагов не исключает утечек на участках, не попавших в полосу обзора прибора.";

void text_pages(Document& d, int pages) {
  for (int page = 0; page < pages; ++page) {
    d.blocks.push_back(Heading{std::to_string(page + 1) + ". Раздел"});
    for (int i = 0; i < 5; ++i) d.blocks.push_back(Paragraph{running_text, Align::justify, false});
    Table table{{"№", "Время", "ppm·m", "Уровень"}, {}, {0.1F, 0.3F, 0.3F, 0.3F}};
    for (int row = 0; row < 12; ++row)
      table.rows.push_back({std::to_string(row + 1), "10:15:0" + std::to_string(row % 10), "1 250,5", "повышенный"});
    d.blocks.push_back(table);
    d.blocks.push_back(PageBreak{});
  }
}

Document photo_act() {
  Document d{"Акт № 40", {}};
  for (std::size_t card = 0; card < photo_count / 2; ++card) {
    d.blocks.push_back(Heading{"Очаг № " + std::to_string(card + 1)});
    d.blocks.push_back(Fields{{{"Концентрация", "1 250 ppm·m"}, {"Координаты", "61,25000 73,40000"}, {"Время", "10:15:00"}}});
    d.blocks.push_back(PicturePair{{photo(2 * card), "Фото 1"}, {{photo(2 * card + 1), "Фото 2"}}});
    d.blocks.push_back(Paragraph{running_text, Align::justify, false});
    d.blocks.push_back(PageBreak{});
  }
  text_pages(d, 30);
  return d;
}

Document text_act() {
  Document d{"Акт № 40", {}};
  text_pages(d, 40);
  return d;
}

// The process's peak resident size since the last reset, in MB (Linux: VmHWM, reset by
// writing 5 to clear_refs); 0 where the kernel offers neither.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;  // kB
  return 0;
}

// One rendering's peak, the document (and so its photos) included.
template <class Render>
double render_peak_mb(const Document& d, Render render) {
  reset_peak();
  { auto out = render(d); benchmark::DoNotOptimize(out); }
  return peak_mb();
}

std::size_t page_count(const std::string& pdf) {
  const auto at = pdf.find("/Type /Pages /Kids");
  const auto count = pdf.find("/Count ", at);
  return std::stoul(pdf.substr(count + 7));
}

void BM_PdfRenderPhotos(benchmark::State& state) {
  const Document d = photo_act();
  const double peak = render_peak_mb(d, olvix::report::pdf::render);
  std::size_t pages = 0, bytes = 0;
  for (auto _ : state) {
    auto out = olvix::report::pdf::render(d);
    bytes = out->size();
    pages = page_count(*out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["photo_MB"] = static_cast<double>(photo_count * photo_bytes) / 1e6;
  state.counters["peak_rss_MB"] = peak;
}

void BM_PdfRenderText(benchmark::State& state) {
  const Document d = text_act();
  std::size_t pages = 0;
  for (auto _ : state) {
    auto out = olvix::report::pdf::render(d);
    pages = page_count(*out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["pages"] = static_cast<double>(pages);
}

void BM_DocxRenderPhotos(benchmark::State& state) {
  const Document d = photo_act();
  const double peak = render_peak_mb(d, olvix::report::docx::render);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = olvix::report::docx::render(d);
    bytes = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["peak_rss_MB"] = peak;
}

BENCHMARK(BM_PdfRenderPhotos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfRenderText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocxRenderPhotos)->Unit(benchmark::kMillisecond);

}  // namespace
