// asset_lookup.hpp: which embedded file answers a request of our own origin, and as what type.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvix/app/assets.hpp"

namespace olvix::app {

// %XX escapes decoded; none when an escape is broken or the result is no valid UTF-8.
std::optional<std::string> percent_decode(std::string_view raw);

// The file for a raw request path: decoded, a final "/" dropped, then the path, path + ".html",
// path + "/index.html", and "/index.html". Null only when the table has no start page either.
const Asset* find_asset(std::span<const Asset> table, std::string_view raw_path);

// By content for pictures, else by extension (".js"/".mjs" text/javascript, …).
std::string_view content_type(std::string_view path, std::span<const std::uint8_t> bytes);

// The stored bytes, decompressed.
std::expected<std::vector<std::uint8_t>, std::string> decompress(std::span<const std::uint8_t> brotli);

struct AssetResponse {
  std::string_view path;  // the file found
  std::string_view content_type;
  std::vector<std::uint8_t> body;
};
// Lookup, decompression and type in one; an error only for a table without a start page or
// with a damaged file.
std::expected<AssetResponse, std::string> serve_asset(std::span<const Asset> table, std::string_view raw_path);

}  // namespace olvix::app
