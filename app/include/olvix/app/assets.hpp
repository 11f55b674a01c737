// assets.hpp: the page's files carried inside the executable, as the build embedded them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace olvix::app {

struct Asset {
  std::string_view path;          // "/index.html", "/assets/app-….js", "/map/fonts/…/0-255.pbf"
  std::string_view content_type;  // as served
  std::span<const std::uint8_t> brotli;  // the file, Brotli-compressed
};

// Every embedded file, sorted by path. Defined by the page's build (olvix_ui_assets); a build
// without the page links a stand-in holding one placeholder page.
std::span<const Asset> embedded_assets();

}  // namespace olvix::app
