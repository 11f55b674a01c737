// The embedded asset table as the shell sees it: sorted, whole, and of the same build.
#include "olvix/app/assets.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "olvix/app/commands/version.hpp"

#ifndef OLVIX_PROJECT_VERSION
#error "OLVIX_PROJECT_VERSION is a build setting"
#endif

namespace {

using olvix::app::Asset;
using olvix::app::embedded_assets;

std::string unpack(const Asset& asset) {
  std::string out;
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  const std::uint8_t* next_in = asset.brotli.data();
  std::size_t available_in = asset.brotli.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    char buffer[65536];
    auto* next_out = reinterpret_cast<std::uint8_t*>(buffer);
    std::size_t available_out = sizeof buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(buffer, sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS) << asset.path;
  EXPECT_EQ(available_in, 0u) << asset.path;
  return out;
}

const Asset* find(std::string_view path) {
  const auto assets = embedded_assets();
  auto it = std::lower_bound(assets.begin(), assets.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != assets.end() && it->path == path ? &*it : nullptr;
}

TEST(UiAssets, AreSortedAndEveryOneUnpacks) {
  const auto assets = embedded_assets();
  ASSERT_GE(assets.size(), 5u);
  for (std::size_t i = 0; i < assets.size(); ++i) {
    EXPECT_TRUE(assets[i].path.starts_with("/")) << assets[i].path;
    if (i > 0) {
      EXPECT_LT(assets[i - 1].path, assets[i].path);
    }
    EXPECT_FALSE(unpack(assets[i]).empty()) << assets[i].path;
  }
}

TEST(UiAssets, StartPageNamesTheScriptAndStyleSheetOfThisBuild) {
  const Asset* index = find("/index.html");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->content_type, "text/html");
  const std::string html = unpack(*index);
  int scripts = 0, sheets = 0;
  for (const auto& asset : embedded_assets()) {
    if (!asset.path.starts_with("/assets/") || !html.contains(asset.path)) continue;
    if (asset.path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(asset.content_type, "text/javascript");
    }
    if (asset.path.ends_with(".css")) {
      ++sheets;
      EXPECT_EQ(asset.content_type, "text/css");
    }
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(sheets, 1);
}

// The shell's package version, the page's APP_VERSION and the version legal_notices answers are
// one value: the CMake project version.
TEST(UiAssets, PageVersionIsTheNativeVersion) {
  EXPECT_EQ(olvix::app::app_version, OLVIX_PROJECT_VERSION);
  const Asset* app = nullptr;
  for (const auto& asset : embedded_assets()) {
    if (asset.path.starts_with("/assets/app-") && asset.path.ends_with(".js")) app = &asset;
  }
  ASSERT_NE(app, nullptr);
  const std::string code = unpack(*app);
  // The minifier writes the literal with any of the three quotes.
  bool carried = false;
  for (const char quote : {'"', '\'', '`'}) {
    carried = carried || code.contains(quote + std::string(OLVIX_PROJECT_VERSION) + quote);
  }
  EXPECT_TRUE(carried) << "the app chunk does not carry APP_VERSION " << OLVIX_PROJECT_VERSION;
}

TEST(UiAssets, WorkerAndLogoAreThere) {
  int workers = 0;
  for (const auto& asset : embedded_assets()) {
    if (asset.path.starts_with("/assets/maplibre-gl-worker-") && asset.path.ends_with(".js")) ++workers;
  }
  EXPECT_EQ(workers, 1);
  const Asset* logo = find("/logo.svg");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->content_type, "image/svg+xml");
}

}  // namespace
