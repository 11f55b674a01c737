// shell_assets.hpp: small embedded-file tables built in code, Brotli-compressed as the page's
// build stores them, for the lookup tests, benchmarks and the window tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/assets.hpp"

namespace olvix::testing {

std::vector<std::uint8_t> brotli_compress(std::string_view bytes, int quality = 9);

// Owns the compressed bytes and the paths; `assets()` stays valid while the table lives.
class AssetTable {
 public:
  void add(std::string path, std::string_view content, std::string content_type = {});
  // Sorted by path, like the generated table.
  std::span<const app::Asset> assets();

 private:
  struct Stored {
    std::string path;
    std::string content_type;
    std::vector<std::uint8_t> brotli;
  };
  std::deque<Stored> stored_;
  std::vector<app::Asset> rows_;
};

}  // namespace olvix::testing
