// The embedded-file lookup: decoded paths, the fallbacks to the start page, the types.
#include <gtest/gtest.h>

#include <string>

#include "olvix/app/asset_lookup.hpp"
#include "support/shell_assets.hpp"

namespace olvix::app {
namespace {

class AssetLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    table.add("/index.html", "<!doctype html><title>Corvanti Olvix</title>");
    table.add("/assets/app-1a2b.js", "export const x = 1;");
    table.add("/assets/worker.mjs", "self.onmessage = () => {};");
    table.add("/assets/app-1a2b.css", "body{margin:0}");
    table.add("/logo.svg", "<svg/>");
    table.add("/map/fonts/Noto Sans Regular/0-255.pbf", "glyphs-0");
    table.add("/map/fonts/OFL.txt", "licence");
    table.add("/map/sprites/light.json", "{}");
    table.add("/map/sprites/light.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    table.add("/map/sprites/LICENSE-tangrams-icons.md", "# licence");
    table.add("/settings/index.html", "<p>settings</p>");
    table.add("/about.html", "<p>about</p>");
  }
  testing::AssetTable table;
};

TEST_F(AssetLookup, FindsFilesAndFallsBackToTheStartPage) {
  struct Case {
    std::string_view raw;
    std::string_view found;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/about", "/about.html"},
      {"/settings", "/settings/index.html"},
      {"/settings/", "/settings/index.html"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      // Glyph URLs name the font with an escaped blank.
      {"/map/fonts/Noto%20Sans%20Regular/0-255.pbf", "/map/fonts/Noto Sans Regular/0-255.pbf"},
      {"/map/fonts/Noto%20sans%20Regular/0-255.pbf", "/index.html"},
      // A range that is not stored answers the start page, not an error.
      {"/map/fonts/Noto%20Sans%20Regular/512-767.pbf", "/index.html"},
      {"/map/sprites/light.png", "/map/sprites/light.png"},
      {"/missing/file.js", "/index.html"},
      // Broken escapes and escapes that make no UTF-8 are nobody's file.
      {"/logo.svg%", "/index.html"},
      {"/logo%2.svg", "/index.html"},
      {"/logo%ff.svg", "/index.html"},
      {"/logo%00.svg", "/index.html"},
      {"/logo%2Esvg", "/logo.svg"},
  };
  for (const auto& c : cases) {
    const Asset* asset = find_asset(table.assets(), c.raw);
    ASSERT_NE(asset, nullptr) << c.raw;
    EXPECT_EQ(asset->path, c.found) << c.raw;
  }
}

TEST_F(AssetLookup, AnswersBytesWithTheTypeOfTheFileFound) {
  struct Case {
    std::string_view raw;
    std::string_view type;
  };
  const Case cases[] = {
      {"/", "text/html"},
      {"/assets/app-1a2b.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/app-1a2b.css", "text/css"},
      {"/map/sprites/light.json", "application/json"},
      {"/logo.svg", "image/svg+xml"},
      {"/map/fonts/OFL.txt", "text/plain"},
      {"/map/sprites/light.png", "image/png"},
      {"/map/fonts/Noto%20Sans%20Regular/0-255.pbf", "application/x-protobuf"},
  };
  for (const auto& c : cases) {
    auto response = serve_asset(table.assets(), c.raw);
    ASSERT_TRUE(response) << c.raw;
    EXPECT_EQ(response->content_type, c.type) << c.raw;
  }
  auto script = serve_asset(table.assets(), "/assets/app-1a2b.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(std::string(script->body.begin(), script->body.end()), "export const x = 1;");
}

TEST(AssetTypes, PicturesGoByTheirContent) {
  const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  const std::uint8_t jpeg[] = {0xff, 0xd8, 0xff, 0xe0};
  EXPECT_EQ(content_type("/a.bin", png), "image/png");
  EXPECT_EQ(content_type("/a.bin", jpeg), "image/jpeg");
  EXPECT_EQ(content_type("/a.bin", {}), "application/octet-stream");
}

TEST(AssetTable, WithoutAStartPageAnUnknownPathIsAnError) {
  testing::AssetTable table;
  table.add("/a.js", "1");
  EXPECT_EQ(find_asset(table.assets(), "/b"), nullptr);
  EXPECT_FALSE(serve_asset(table.assets(), "/b"));
  EXPECT_TRUE(serve_asset(table.assets(), "/a.js"));
}

TEST(AssetTable, DamagedBytesAreAnErrorNotACrash) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(decompress(junk));
  auto good = testing::brotli_compress(std::string(100000, 'x'));
  good.resize(good.size() / 2);
  EXPECT_FALSE(decompress(good));
  auto big = testing::brotli_compress(std::string(1 << 20, 'y'));
  auto out = decompress(big);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace olvix::app
