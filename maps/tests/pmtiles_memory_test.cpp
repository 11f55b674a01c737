// Archives built to exhaust memory: a root that states 67 million entries, leaf directories
// of millions of entries, a leaf cache filled by alternating huge and tiny leaves. Each is
// refused or served within a fixed budget; under an address-space limit in a child process
// an allocation past the budget would end the child, which the test sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "olvix/maps/pmtiles.hpp"
#include "support/archive.hpp"
#include "support/memory_limit.hpp"
#include "support/temp_dir.hpp"

namespace olvix::maps {
namespace {

using pmtiles::Entry;
using pmtiles::Pmtiles;
using Kind = pmtiles::PmtilesError::Kind;
namespace t = maps::testing;

constexpr std::size_t mib = std::size_t{1} << 20;
// What a lookup of the hostile files may add to the process, and the limit they run under.
constexpr std::size_t peak_budget = 200 * 1000 * 1000;

// A directory of `count` entries of four bytes each, as small as entries get: all at tile id
// 0 with run length 127 (ids 0 to 126), each pointing to the one byte at data offset 0.
std::string four_byte_entries(std::size_t count) {
  std::string out = t::encode_varint(count);
  out.reserve(out.size() + 4 * count);
  out.append(count, '\x00');  // tile id deltas
  out.append(count, '\x7f');  // run lengths
  out.append(count, '\x01');  // lengths
  out.append(count, '\x01');  // offsets stored plus one: each 0
  return out;
}

// Leaves (gzip-compressed, as given) behind one root entry each: leaf k covers tile id k.
std::string archive_of_leaves(const std::vector<std::string>& leaves) {
  std::vector<Entry> root;
  t::Sections s;
  s.header.internal_compression = 2;
  s.header.tile_compression = 1;
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    root.push_back({k, s.leaves.size(), static_cast<std::uint32_t>(leaves[k].size()), 0});
    s.leaves += leaves[k];
  }
  s.root = t::gzip(t::encode_directory_plain(root));
  s.data = "x";
  return t::assemble(s);
}

// The first file: 65 KB whose root inflates to 64 MiB and states 67 108 000 entries.
std::string root_bomb() {
  std::string root = t::encode_varint(67'108'000);
  root.resize(pmtiles::max_inflated_bytes, '\0');
  t::Sections s;
  s.header.internal_compression = 2;
  s.root = t::gzip(root);
  return t::assemble(s);
}

// The second: 64 valid leaves of 64 MiB each (16.7 million four-byte entries, 400 MB decoded).
std::string inflating_leaves() {
  const std::string leaf = t::gzip(four_byte_entries((pmtiles::max_inflated_bytes - 4) / 4));
  return archive_of_leaves(std::vector<std::string>(64, leaf));
}

// 64 leaves each as large as a directory may be: 64 MiB of entries apiece, 4 GB in all.
std::string largest_leaves() {
  const std::string leaf = t::gzip(four_byte_entries(pmtiles::max_directory_entries));
  return archive_of_leaves(std::vector<std::string>(64, leaf));
}

struct Files {
  olvix::testing::TempDir dir;
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    auto path = dir / name;
    olvix::testing::write_file(path, bytes);
    return path;
  }
};

TEST(PmtilesMemory, DirectoryCountIsBoundedByItsBytesAndTheCache) {
  const auto decode = [](const std::string& bytes) {
    return pmtiles::decode_directory({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  };
  const auto largest = decode(four_byte_entries(pmtiles::max_directory_entries));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), pmtiles::max_directory_entries);
  EXPECT_LE(pmtiles::directory_bytes(*largest), pmtiles::leaf_cache_bytes);
  EXPECT_FALSE(decode(four_byte_entries(pmtiles::max_directory_entries + 1)));
  // Exactly four bytes an entry decodes; one byte less is refused at the count.
  std::string short_one = four_byte_entries(1000);
  EXPECT_TRUE(decode(short_one));
  short_one.pop_back();
  EXPECT_FALSE(decode(short_one));
}

TEST(PmtilesMemory, HostileFilesAreRefusedOrServedUnderTheLimit) {
  if (!t::address_limit_works) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  Files files;
  const auto bomb = files.write("bomb.pmtiles", root_bomb());
  const auto inflating = files.write("inflating.pmtiles", inflating_leaves());
  const auto largest = files.write("largest.pmtiles", largest_leaves());
  EXPECT_LT(std::filesystem::file_size(bomb), 100'000u);

  // Exit status 0 when the file answers as expected; anything else names the step.
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::function<int(const std::filesystem::path&)> body;
  };
  const Case cases[] = {
      {"root bomb", bomb,
       [](const std::filesystem::path& path) {
         auto archive = Pmtiles::open(path);
         return !archive && archive.error().kind == Kind::corrupt ? 0 : 1;
       }},
      {"64 leaves of 64 MiB", inflating,
       [](const std::filesystem::path& path) {
         auto archive = Pmtiles::open(path);
         if (!archive) return 2;
         for (std::uint64_t id = 0; id < 64; ++id) {
           const auto [z, x, y] = t::tile_zxy(id);
           auto got = (*archive)->tile(z, x, y);
           if (got || got.error().kind != Kind::corrupt) return 3;
         }
         return (*archive)->leaf_cache_size() == 0 ? 0 : 4;
       }},
      {"64 leaves of the largest size", largest,
       [](const std::filesystem::path& path) {
         auto archive = Pmtiles::open(path);
         if (!archive) return 2;
         for (int round = 0; round < 2; ++round)
           for (std::uint64_t id = 0; id < 64; ++id) {
             const auto [z, x, y] = t::tile_zxy(id);
             auto got = (*archive)->tile(z, x, y);
             if (!got || !*got || **got != std::vector<std::uint8_t>{'x'}) return 3;
             if ((*archive)->leaf_cache_held_bytes() > pmtiles::leaf_cache_bytes) return 4;
           }
         return 0;
       }},
  };
  for (const auto& c : cases) {
    auto run = t::run_with_address_limit(peak_budget, [&] { return c.body(c.path); });
    ASSERT_TRUE(run) << c.name;
    EXPECT_TRUE(run->exited) << c.name << ": ended by a signal (an allocation past the limit)";
    EXPECT_EQ(run->status, 0) << c.name;
    EXPECT_LT(run->peak_rss, peak_budget) << c.name;
    std::printf("%s: peak %.1f MB above the start\n", c.name, static_cast<double>(run->peak_rss) / 1e6);
  }
}

TEST(PmtilesMemory, CacheOfAlternatingHugeAndTinyLeaves) {
  // Leaves in lookup order: tiny, tiny, huge, tiny, huge, then three of a third of the budget.
  const std::string tiny = t::gzip(four_byte_entries(1));
  const std::string huge = t::gzip(four_byte_entries(pmtiles::max_directory_entries));
  // Three of these fit the budget with 40 bytes to spare, less than a tiny leaf.
  const std::size_t third_count = (pmtiles::leaf_cache_bytes / 3 - sizeof(pmtiles::Directory)) / sizeof(Entry);
  const std::string third = t::gzip(four_byte_entries(third_count));
  Files files;
  auto archive = Pmtiles::open(files.write("mixed.pmtiles", archive_of_leaves({tiny, tiny, huge, tiny, huge, third, third, third, tiny})));
  ASSERT_TRUE(archive) << archive.error().text();
  const auto& a = **archive;
  const std::size_t huge_bytes = sizeof(pmtiles::Directory) + pmtiles::max_directory_entries * sizeof(Entry);
  const std::size_t tiny_bytes = sizeof(pmtiles::Directory) + sizeof(Entry);
  const std::size_t third_bytes = sizeof(pmtiles::Directory) + third_count * sizeof(Entry);
  ASSERT_LE(3 * third_bytes, pmtiles::leaf_cache_bytes);
  ASSERT_GT(3 * third_bytes + tiny_bytes, pmtiles::leaf_cache_bytes);
  struct Step {
    std::size_t directories;
    std::size_t bytes;
  };
  const Step after[] = {
      {1, tiny_bytes},
      {2, 2 * tiny_bytes},
      {1, huge_bytes},      // two tiny ones and a huge one pass the budget: emptied first
      {1, tiny_bytes},      // likewise the other way round
      {1, huge_bytes},
      {1, third_bytes},
      {2, 2 * third_bytes},
      {3, 3 * third_bytes},  // three thirds still fit
      {1, tiny_bytes},       // one more byte does not
  };
  for (std::uint64_t id = 0; id < std::size(after); ++id) {
    const auto [z, x, y] = t::tile_zxy(id);
    auto got = a.tile(z, x, y);
    ASSERT_TRUE(got && *got) << id;
    EXPECT_EQ(std::string((*got)->begin(), (*got)->end()), "x") << id;
    EXPECT_EQ(a.leaf_cache_size(), after[id].directories) << id;
    EXPECT_EQ(a.leaf_cache_held_bytes(), after[id].bytes) << id;
    EXPECT_LE(a.leaf_cache_held_bytes(), pmtiles::leaf_cache_bytes) << id;
  }
  // What the cache holds is served without reading the leaf again.
  const auto reads = a.reads();
  const auto [z, x, y] = t::tile_zxy(8);
  ASSERT_TRUE(a.tile(z, x, y).has_value());
  EXPECT_EQ(a.reads(), reads + 1);  // the tile's byte only
}

}  // namespace
}  // namespace olvix::maps
