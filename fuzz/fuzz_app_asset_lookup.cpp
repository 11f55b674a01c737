// Request paths of our own origin: any path answers a file of the table (the start page when
// nothing else fits) and decompresses it.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/asset_lookup.hpp"

namespace {

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

struct Table {
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<olvix::app::Asset> rows;
  Table() {
    const char* paths[] = {"/about.html", "/assets/app.js", "/index.html", "/map/fonts/Noto Sans Regular/0-255.pbf",
                           "/settings/index.html", "/Кириллица.txt"};
    bytes.reserve(std::size(paths));
    for (const char* p : paths) {
      bytes.push_back(compress(p));
      rows.push_back(olvix::app::Asset{p, "", bytes.back()});
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Table table;
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  auto served = olvix::app::serve_asset(table.rows, path);
  if (!served) std::abort();
  // Each file holds its own path: the bytes belong to the file found.
  if (std::string_view(reinterpret_cast<const char*>(served->body.data()), served->body.size()) != served->path)
    std::abort();
  (void)olvix::app::decompress({data, size});
  return 0;
}
