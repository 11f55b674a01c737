// overview_pmtiles_test.cpp: the reader against files made by the asset tools' own PMTiles
// writer (ui/tools/basemap): the committed stand-in overview map, whose sample tiles must match
// what npm pmtiles reads (ui/tools/tests/overview-tiles.tsv, length and SHA-256), and the
// writer's fixtures, whose tiles follow rules rebuilt here (ui/tools/tests/fixtures.mjs).
#include "olvix/maps/pmtiles.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using olvix::maps::pmtiles::Pmtiles;
using olvix::maps::pmtiles::zxy_to_tile_id;

const std::filesystem::path& source_root() {
  static const std::filesystem::path root =
      (std::filesystem::path(OLVIX_TEST_DATA) / ".." / ".." / "..").lexically_normal();
  return root;
}

std::shared_ptr<const Pmtiles> open(const std::filesystem::path& relative) {
  auto archive = Pmtiles::open(source_root() / relative);
  EXPECT_TRUE(archive.has_value()) << (archive ? "" : archive.error().text());
  return archive ? *archive : nullptr;
}

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr), 1);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(OverviewPmtiles, HeaderStatesZoomsZeroToSevenGzipAndTheWorld) {
  auto overview = open("app/resources/maps/overview.pmtiles");
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->min_zoom(), 0);
  EXPECT_EQ(overview->max_zoom(), 7);
  EXPECT_TRUE(overview->internal_gzip());
  EXPECT_TRUE(overview->tile_gzip());
  EXPECT_LE(overview->bounds()[0], -179.9);
  EXPECT_LE(overview->bounds()[1], -85.0);
  EXPECT_GE(overview->bounds()[2], 179.9);
  EXPECT_GE(overview->bounds()[3], 85.0);
}

TEST(OverviewPmtiles, SampleTilesMatchWhatNpmPmtilesReads) {
  auto overview = open("app/resources/maps/overview.pmtiles");
  ASSERT_TRUE(overview);
  std::ifstream list(source_root() / "ui/tools/tests/overview-tiles.tsv");
  ASSERT_TRUE(list) << "no overview-tiles.tsv";
  std::string line;
  int checked = 0;
  int missing = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    unsigned z = 0, x = 0, y = 0;
    std::size_t length = 0;
    std::string hash;
    ASSERT_TRUE(fields >> z >> x >> y >> length >> hash) << line;
    auto tile = overview->tile(static_cast<std::uint8_t>(z), x, y);
    ASSERT_TRUE(tile.has_value()) << line << ": " << tile.error().text();
    ++checked;
    if (hash == "-") {
      EXPECT_FALSE(tile->has_value()) << line;
      ++missing;
      continue;
    }
    ASSERT_TRUE(tile->has_value()) << line;
    EXPECT_EQ((*tile)->size(), length) << line;
    EXPECT_EQ(sha256_hex(**tile), hash) << line;
  }
  // 0/0/0, Moscow at 4, 5 and 7, Chukotka on both sides of the antimeridian, the Atlantic at 6.
  EXPECT_EQ(checked, 7);
  EXPECT_EQ(missing, 1);
}

TEST(WriterFixtures, OneGzipTileComesBackDecompressed) {
  auto archive = open("ui/tools/tests/fixtures/one-tile.pmtiles");
  ASSERT_TRUE(archive);
  EXPECT_TRUE(archive->tile_gzip());
  auto tile = archive->tile(0, 0, 0);
  ASSERT_TRUE(tile && tile->has_value());
  EXPECT_EQ(text(**tile), "one tile");
  auto none = archive->tile(1, 0, 0);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(WriterFixtures, RunsOfRepeatsShareTheirBytes) {
  auto archive = open("ui/tools/tests/fixtures/runs.pmtiles");
  ASSERT_TRUE(archive);
  EXPECT_FALSE(archive->tile_gzip());
  ASSERT_EQ(archive->root().size(), 3u);
  EXPECT_EQ(archive->root()[0].offset, archive->root()[2].offset);  // one stored "sea"
  for (std::uint32_t x = 0; x < 8; ++x) {
    for (std::uint32_t y = 0; y < 8; ++y) {
      auto tile = archive->tile(3, x, y);
      ASSERT_TRUE(tile && tile->has_value()) << x << "/" << y;
      EXPECT_EQ(text(**tile), x == 4 && y == 2 ? "land" : "sea") << x << "/" << y;
    }
  }
}

// The rules of the leaf fixture, as ui/tools/tests/fixtures.mjs states them.
constexpr std::uint8_t leaf_zoom = 10;
constexpr std::uint64_t leaf_candidates = 100000;

bool leaf_present(std::uint64_t id) { return (id * 2246822519ULL) % 4294967296ULL % 3 != 0; }

std::string leaf_content(std::uint64_t id) {
  const auto k = static_cast<char>(((id * 2654435761ULL) % 4294967296ULL) >> 26);
  return std::string(static_cast<std::size_t>(k % 13 + 1), k);
}

TEST(WriterFixtures, LeafDirectoriesServeEveryTileAndNoOther) {
  auto archive = open("ui/tools/tests/fixtures/leaves.pmtiles");
  ASSERT_TRUE(archive);
  for (const auto& entry : archive->root()) EXPECT_EQ(entry.run_length, 0u) << "the root holds only leaf pointers";
  const std::uint64_t first = ((std::uint64_t{1} << (2 * leaf_zoom)) - 1) / 3;  // ids of lower zooms
  std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> at;
  const std::uint32_t n = 1u << leaf_zoom;
  for (std::uint32_t x = 0; x < n; ++x) {
    for (std::uint32_t y = 0; y < n; ++y) {
      const auto id = zxy_to_tile_id(leaf_zoom, x, y);
      if (id < first + leaf_candidates) at.emplace(id, std::pair{x, y});
    }
  }
  ASSERT_EQ(at.size(), leaf_candidates);
  std::size_t present = 0;
  for (const auto& [id, xy] : at) {
    auto tile = archive->tile(leaf_zoom, xy.first, xy.second);
    ASSERT_TRUE(tile) << id << ": " << tile.error().text();
    if (leaf_present(id)) {
      ASSERT_TRUE(tile->has_value()) << id;
      EXPECT_EQ(text(**tile), leaf_content(id)) << id;
      ++present;
    } else {
      EXPECT_FALSE(tile->has_value()) << id;
    }
  }
  EXPECT_GT(present, 60000u);
  EXPECT_GT(archive->leaf_cache_size(), 0u);
}

}  // namespace
