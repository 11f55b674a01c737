#include "support/shell_assets.hpp"

#include <algorithm>

#include <brotli/encode.h>

namespace olvix::testing {

std::vector<std::uint8_t> brotli_compress(std::string_view bytes, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
  out.resize(size);
  return out;
}

void AssetTable::add(std::string path, std::string_view content, std::string content_type) {
  stored_.push_back(Stored{std::move(path), std::move(content_type), brotli_compress(content)});
  rows_.clear();
}

std::span<const app::Asset> AssetTable::assets() {
  if (rows_.size() != stored_.size()) {
    rows_.clear();
    for (const auto& s : stored_) rows_.push_back(app::Asset{s.path, s.content_type, s.brotli});
    std::sort(rows_.begin(), rows_.end(), [](const app::Asset& a, const app::Asset& b) { return a.path < b.path; });
  }
  return rows_;
}

}  // namespace olvix::testing
