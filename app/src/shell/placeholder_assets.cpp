// placeholder_assets.cpp: the embedded-file table of a build made without the page: one start
// page saying so, compressed the way the page's build stores its files.
#include <brotli/encode.h>

#include <string_view>
#include <vector>

#include "olvix/app/assets.hpp"

namespace olvix::app {

namespace {
constexpr std::string_view placeholder_page = R"(<!doctype html>
<html lang="ru"><head><meta charset="utf-8"><title>Corvanti Olvix</title>
<meta name="viewport" content="width=device-width, initial-scale=1.0"></head>
<body style="margin:0;font-family:system-ui,sans-serif;background:#0b3d5c;color:#fff">
<div id="root" style="display:flex;height:100vh;align-items:center;justify-content:center;flex-direction:column">
<h1 style="font-weight:600">Corvanti Olvix</h1><p>Интерфейс не собран: эта сборка сделана без страницы (ui/dist).</p>
</div></body></html>
)";
}  // namespace

std::span<const Asset> embedded_assets() {
  static const std::vector<std::uint8_t> compressed = [] {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(placeholder_page.size()));
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, placeholder_page.size(),
                          reinterpret_cast<const std::uint8_t*>(placeholder_page.data()), &size, out.data());
    out.resize(size);
    return out;
  }();
  static const Asset table[] = {{"/index.html", "text/html", compressed}};
  return table;
}

}  // namespace olvix::app
