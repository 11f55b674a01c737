// Our reader against the npm `pmtiles` reader (maps/ref): the same archives, the same tiles,
// byte for byte (compared by SHA-256). Valid archives only, within the header's zoom range:
// the npm reader answers nothing outside it and throws above zoom 26.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "olvix/maps/pmtiles.hpp"
#include "support/archive.hpp"
#include "support/temp_dir.hpp"

namespace olvix::maps {
namespace {

namespace fs = std::filesystem;
namespace t = maps::testing;

const fs::path ref_dir = fs::path(__FILE__).parent_path().parent_path() / "ref";

std::string sha256(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned i = 0; i < length; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

struct Archive {
  std::string name;
  t::ArchiveSpec spec;
};

std::vector<Archive> archives() {
  std::vector<Archive> out;
  for (int levels = 0; levels <= 3; ++levels)
    for (bool gzip : {true, false}) {
      Archive a;
      a.name = fmt::format("leaves{}-{}", levels, gzip ? "gzip" : "plain");
      a.spec.internal_gzip = gzip;
      a.spec.tile_gzip = gzip;
      a.spec.leaf_levels = levels;
      a.spec.leaf_size = 5;
      a.spec.min_zoom = 0;
      a.spec.max_zoom = 6;
      // Runs, shared payloads (equal bytes stored once) and chained offsets.
      a.spec.tiles.push_back({0, "world"});
      a.spec.tiles.push_back({1, "run of four", 4});
      for (std::uint32_t x = 0; x < 8; ++x)
        for (std::uint32_t y = 0; y < 8; ++y)
          a.spec.tiles.push_back({t::tile_id(3, x, y), (x + y) % 3 == 0 ? std::string("shared") : fmt::format("{}-{}", x, y)});
      for (std::uint32_t x = 20; x < 40; ++x) a.spec.tiles.push_back({t::tile_id(6, x, 30), std::string(3000 + x, 'm')});
      out.push_back(std::move(a));
    }
  return out;
}

TEST(PmtilesReference, MatchesTheNpmReader) {
  if (run("command -v node").empty()) GTEST_SKIP() << "no node";
  if (!fs::exists(ref_dir / "node_modules" / "pmtiles")) GTEST_SKIP() << "maps/ref has no node_modules (npm ci)";
  olvix::testing::TempDir dir;
  // Every tile of zooms 0..6 (present or not) except above the header's range.
  std::string list;
  std::vector<std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>> tiles;
  for (std::uint8_t z = 0; z <= 6; ++z)
    for (std::uint32_t x = 0; x < (1u << z); ++x)
      for (std::uint32_t y = 0; y < (1u << z); ++y) {
        tiles.emplace_back(z, x, y);
        list += fmt::format("{} {} {}\n", z, x, y);
      }
  olvix::testing::write_file(dir / "tiles.zxy", list);
  for (const auto& a : archives()) {
    const fs::path path = dir / (a.name + ".pmtiles");
    olvix::testing::write_file(path, t::make_archive(a.spec));
    auto archive = pmtiles::Pmtiles::open(path);
    ASSERT_TRUE(archive) << a.name;
    std::string ours;
    int found = 0;
    for (const auto& [z, x, y] : tiles) {
      auto tile = (*archive)->tile(z, x, y);
      ASSERT_TRUE(tile) << a.name << ": " << tile.error().text();
      ours += fmt::format("{}/{}/{} {}\n", z, x, y, *tile ? sha256(**tile) : "none");
      found += tile->has_value();
    }
    EXPECT_GT(found, 80) << a.name;
    const std::string theirs =
        run(fmt::format("cd '{}' && node read.mjs '{}' '{}' 2>&1", ref_dir.string(), path.string(), (dir / "tiles.zxy").string()));
    EXPECT_EQ(theirs, ours) << a.name;
  }
}

}  // namespace
}  // namespace olvix::maps
