#include "olvix/report/jpeg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <optional>
#include <string_view>
#include <vector>

namespace olvix::report::jpeg {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ByteCase {
  std::string_view name;
  Bytes bytes;
  std::optional<JpegInfo> want;
};

Bytes placeholder() { return Bytes(map_placeholder.begin(), map_placeholder.end()); }

TEST(JpegInfo, ByteTable) {
  const ByteCase cases[] = {
      {"placeholder", placeholder(), JpegInfo{16, 9, 1}},
      {"empty", {}, std::nullopt},
      {"five bytes", {0xFF, 0xD8, 0xFF, 0xC0, 0x00}, std::nullopt},
      {"png signature", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, std::nullopt},
      {"frame marker with 9 bytes left", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x09, 0x00, 0x10},
       std::nullopt},
      {"frame marker with exactly 10 bytes left",
       {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x09, 0x00, 0x10, 0x03}, JpegInfo{16, 9, 3}},
      {"huffman table then progressive frame",
       {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x01, 0x00, 0x02, 0x00,
        0x03},
       JpegInfo{512, 256, 3}},
      {"segment length past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
      {"fill bytes before the frame",
       {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x01, 0x01}, JpegInfo{1, 2, 1}},
      {"arithmetic frame C9", {0xFF, 0xD8, 0xFF, 0xC9, 0x00, 0x0B, 0x08, 0x00, 0x07, 0x00, 0x05, 0x03},
       JpegInfo{5, 7, 3}},
      {"C8 and CC are not frames",
       {0xFF, 0xD8, 0xFF, 0xC8, 0x00, 0x02, 0xFF, 0xCC, 0x00, 0x02, 0xFF, 0xC1, 0x00, 0x0B, 0x08, 0x00, 0x01,
        0x00, 0x01, 0x04},
       JpegInfo{1, 1, 4}},
      {"stand-alone markers and stray bytes",
       {0xFF, 0xD8, 0x00, 0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00,
        0x02, 0x01},
       JpegInfo{2, 1, 1}},
      {"no frame before the end", {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x02, 0x00, 0x00}, std::nullopt},
      {"zero length does not loop", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xE1, 0x00, 0x00}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(info(c.bytes), c.want) << c.name;
}

}  // namespace
}  // namespace olvix::report::jpeg

namespace olvix::report::jpeg {
namespace {

std::vector<std::uint8_t> read_data(const std::string& name) {
  std::ifstream in(std::string(OLVIX_TEST_DATA) + "/jpeg/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(JpegInfo, FilesFromRealEncoders) {
  const std::pair<std::string, std::optional<JpegInfo>> cases[] = {
      {"baseline.jpg", JpegInfo{4, 3, 3}},   {"progressive.jpg", JpegInfo{4, 3, 3}},
      {"arithmetic.jpg", JpegInfo{4, 3, 3}}, {"grey.jpg", JpegInfo{4, 3, 1}},
      {"cmyk.jpg", JpegInfo{4, 3, 4}},       {"exif_thumbnail.jpg", JpegInfo{4, 3, 3}},
      {"tiny.png", std::nullopt},
  };
  for (const auto& [name, want] : cases) {
    const auto bytes = read_data(name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(info(bytes), want) << name;
  }
}

TEST(JpegInfo, EveryTruncationStaysInsideTheBytes) {
  // Each prefix is copied into a buffer of exactly its size, so a read past the end is caught
  // by the sanitizers; a prefix that cuts the frame header gives nothing.
  for (const std::string name : {"baseline.jpg", "exif_thumbnail.jpg", "cmyk.jpg"}) {
    const auto bytes = read_data(name);
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
      const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
      const auto got = info(prefix);
      if (got) {
        EXPECT_EQ(*got, info(bytes).value()) << name << " cut at " << size;
      }
    }
  }
}

}  // namespace
}  // namespace olvix::report::jpeg
