#include "olvix/maps/pmtiles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/archive.hpp"
#include "support/temp_dir.hpp"

namespace olvix::maps {
namespace {

using pmtiles::Entry;
using pmtiles::Pmtiles;
using pmtiles::PmtilesError;
using Kind = PmtilesError::Kind;
namespace t = maps::testing;

std::string as_text(const pmtiles::Tile& tile) {
  return tile ? std::string(tile->begin(), tile->end()) : std::string("<none>");
}

struct Fixture {
  olvix::testing::TempDir dir;
  int count = 0;
  std::filesystem::path write(const std::string& bytes) {
    auto path = dir / ("a" + std::to_string(count++) + ".pmtiles");
    olvix::testing::write_file(path, bytes);
    return path;
  }
  pmtiles::Result<std::shared_ptr<const Pmtiles>> open(const std::string& bytes) { return Pmtiles::open(write(bytes)); }
};

TEST(PmtilesTileId, MatchesTheNpmReader) {
  struct Case {
    std::uint8_t z;
    std::uint32_t x, y;
    std::uint64_t id;
  };
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 1}, Case{1, 1, 0, 4}, Case{3, 4, 2, 75},
                       Case{12, 2476, 1280, 19774383}, Case{26, 67108863, 0, 6004799503160660}}) {
    EXPECT_EQ(pmtiles::zxy_to_tile_id(c.z, c.x, c.y), c.id) << +c.z << '/' << c.x << '/' << c.y;
    EXPECT_EQ(t::tile_id(c.z, c.x, c.y), c.id) << "writer " << +c.z << '/' << c.x << '/' << c.y;
  }
}

TEST(PmtilesTileId, NumbersEveryTileOfAZoomOnceAndRoundTrips) {
  for (std::uint8_t z = 0; z <= 6; ++z) {
    const std::uint32_t n = 1u << z;
    const std::uint64_t base = ((std::uint64_t{1} << (2 * z)) - 1) / 3;
    std::vector<bool> seen(std::size_t{n} * n);
    for (std::uint32_t x = 0; x < n; ++x)
      for (std::uint32_t y = 0; y < n; ++y) {
        const std::uint64_t id = pmtiles::zxy_to_tile_id(z, x, y);
        ASSERT_GE(id, base);
        ASSERT_LT(id - base, seen.size());
        EXPECT_FALSE(seen[id - base]);
        seen[id - base] = true;
        EXPECT_EQ(t::tile_zxy(id), std::make_tuple(z, x, y)) << id;
      }
  }
  for (std::uint64_t id : {19774383ull, 6004799503160660ull})
    EXPECT_EQ(pmtiles::zxy_to_tile_id(std::get<0>(t::tile_zxy(id)), std::get<1>(t::tile_zxy(id)),
                                      std::get<2>(t::tile_zxy(id))),
              id);
}

// ---- header ----

std::string header_with(void (*change)(t::Header&), std::string root = t::encode_directory(std::vector<Entry>{})) {
  t::Sections s;
  s.header.internal_compression = 1;
  s.header.tile_compression = 1;
  change(s.header);
  s.root = std::move(root);
  return t::assemble(s);
}

TEST(PmtilesOpen, HeaderTable) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Kind> want;  // nullopt: opens
  };
  const std::string good = header_with([](t::Header&) {});
  std::vector<Case> cases = {
      {"valid, empty root", good, std::nullopt},
      {"126 bytes", good.substr(0, 126), Kind::not_pmtiles},
      {"empty file", "", Kind::not_pmtiles},
      {"version 2", header_with([](t::Header& h) { h.version = 2; }), Kind::not_pmtiles},
      {"bad magic", "PMTilez" + good.substr(7), Kind::not_pmtiles},
      {"tile brotli", header_with([](t::Header& h) { h.tile_compression = 3; }), Kind::not_pmtiles},
      {"tile zstd", header_with([](t::Header& h) { h.tile_compression = 4; }), Kind::not_pmtiles},
      {"internal brotli", header_with([](t::Header& h) { h.internal_compression = 3; }), Kind::not_pmtiles},
      {"internal zstd", header_with([](t::Header& h) { h.internal_compression = 4; }), Kind::not_pmtiles},
      {"internal 0 is plain", header_with([](t::Header& h) { h.internal_compression = 0; }), std::nullopt},
      {"tile 0 is plain", header_with([](t::Header& h) { h.tile_compression = 0; }), std::nullopt},
      {"root length 0", header_with([](t::Header&) {}, ""), Kind::corrupt},
      {"internal gzip over plain root", header_with([](t::Header& h) { h.internal_compression = 2; }), Kind::corrupt},
  };
  // Root range past the end of the file.
  {
    t::Sections s;
    s.header.internal_compression = 1;
    s.root = t::encode_directory(std::vector<Entry>{});
    s.keep_offsets = true;
    s.header.root_offset = 127;
    s.header.root_length = 1000;
    cases.push_back({"root past the end", t::assemble(s), Kind::io});
    s.header.root_offset = ~std::uint64_t{0} - 1;
    s.header.root_length = 10;
    cases.push_back({"root offset near 2^64", t::assemble(s), Kind::io});
  }
  Fixture f;
  for (const auto& c : cases) {
    auto opened = f.open(c.bytes);
    if (!c.want) {
      EXPECT_TRUE(opened.has_value()) << c.name << ": " << (opened ? "" : opened.error().text());
    } else {
      ASSERT_FALSE(opened.has_value()) << c.name;
      EXPECT_EQ(opened.error().kind, *c.want) << c.name << ": " << opened.error().text();
    }
  }
}

TEST(PmtilesOpen, TextsNameTheFile) {
  Fixture f;
  const auto path = f.write(std::string(126, 'P'));
  auto short_file = Pmtiles::open(path);
  ASSERT_FALSE(short_file);
  EXPECT_EQ(short_file.error().text(), path.string() + " — не файл карты PMTiles версии 3");

  auto missing = Pmtiles::open(f.dir / "missing.pmtiles");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "не удалось прочитать " + (f.dir / "missing.pmtiles").string() + ": No such file or directory (код ошибки 2)");

  auto corrupt = f.open(header_with([](t::Header&) {}, ""));
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().text(), "файл карты " + (f.dir / "a1.pmtiles").string() + " повреждён");
}

TEST(PmtilesOpen, ReadsTheHeaderFields) {
  t::ArchiveSpec spec;
  spec.min_zoom = 2;
  spec.max_zoom = 11;
  spec.bounds = {-180.05, -0.0000001, 180.05, 71.6543211};
  spec.tiles = {{t::tile_id(2, 1, 1), "x"}};
  Fixture f;
  auto archive = f.open(t::make_archive(spec));
  ASSERT_TRUE(archive) << archive.error().text();
  const auto& a = **archive;
  EXPECT_EQ(a.min_zoom(), 2);
  EXPECT_EQ(a.max_zoom(), 11);
  EXPECT_EQ(a.bounds()[0], -1800500000 / 10'000'000.0);  // below -180, not clamped
  EXPECT_EQ(a.bounds()[1], -1 / 10'000'000.0);
  EXPECT_EQ(a.bounds()[2], 1800500000 / 10'000'000.0);
  EXPECT_EQ(a.bounds()[3], 716543211 / 10'000'000.0);
  EXPECT_TRUE(a.internal_gzip());
  EXPECT_TRUE(a.tile_gzip());
}

// ---- directories ----

TEST(PmtilesDirectory, ByteTable) {
  const auto v = t::encode_varint;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::size_t> entries;  // nullopt: corrupt
  };
  const std::string one = v(1) + v(5) + v(1) + v(10) + v(1);  // id 5, run 1, length 10, offset 0
  const std::vector<Case> cases = {
      {"empty buffer", "", std::nullopt},
      {"count 0", v(0), 0},
      {"one entry", one, 1},
      {"trailing bytes ignored", one + "garbage", 1},
      {"count above the length", v(300) + std::string(197, '\x01'), std::nullopt},
      {"count equal to the length", v(4) + v(0) + v(0) + v(0), std::nullopt},  // short passes
      // Every entry takes at least four bytes (one in each pass) after the count.
      {"count of the rest / 4", v(3) + std::string(12, '\x01'), 3},
      {"count above the rest / 4", v(3) + std::string(11, '\x01'), std::nullopt},
      {"huge count in few bytes", v(67'108'000) + std::string(4096, '\0'), std::nullopt},
      {"first offset 0", v(1) + v(5) + v(1) + v(10) + v(0), std::nullopt},
      {"run length above 2^32-1", v(1) + v(5) + v(0x1'0000'0000) + v(10) + v(1), std::nullopt},
      {"run length 2^32-1", v(1) + v(5) + v(0xFFFF'FFFF) + v(10) + v(1), 1},
      {"length above 2^32-1", v(1) + v(5) + v(1) + v(0x1'0000'0000) + v(1), std::nullopt},
      {"11-byte varint", v(1) + std::string(10, '\x80') + '\x01' + v(1) + v(1) + v(1), std::nullopt},
      {"10-byte varint", v(1) + std::string(9, '\x80') + '\x01' + v(1) + v(1) + v(1), 1},
      {"varint cut at the end", v(1) + v(5) + v(1) + v(10) + "\x81", std::nullopt},
      {"short fourth pass", v(2) + v(5) + v(1) + v(1) + v(1) + v(10) + v(10) + v(1), std::nullopt},
      {"count varint cut", "\x80", std::nullopt},
      {"tile id sum past 2^64", v(2) + v(~std::uint64_t{0}) + v(1) + v(1) + v(1) + v(1) + v(1) + v(1) + v(1),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    auto decoded = pmtiles::decode_directory({p, c.bytes.size()});
    if (!c.entries) {
      EXPECT_FALSE(decoded.has_value()) << c.name;
    } else {
      ASSERT_TRUE(decoded.has_value()) << c.name;
      EXPECT_EQ(decoded->size(), *c.entries) << c.name;
    }
  }
}

TEST(PmtilesDirectory, OffsetsChainAndCountFromOne) {
  const std::vector<Entry> entries = {{1, 0, 10, 1}, {2, 10, 5, 1}, {3, 100, 7, 1}, {4, 0, 3, 1}};
  for (const auto& bytes : {t::encode_directory(entries), t::encode_directory_plain(entries)}) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto decoded = pmtiles::decode_directory({p, bytes.size()});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, entries);
  }
  // The writer really chained the second entry: its stored offset is 0.
  EXPECT_NE(t::encode_directory(entries), t::encode_directory_plain(entries));
}

TEST(PmtilesDirectory, RoundTripsManyEntries) {
  std::vector<Entry> entries;
  std::uint64_t id = 0, offset = 0;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    id += 1 + (i * 7919) % 1000;
    const std::uint32_t length = 1 + (i * 31) % 70000;
    entries.push_back({id, (i % 5 == 0) ? offset + 17 : offset, length, 1 + i % 4});
    offset = entries.back().offset + length;
  }
  const auto bytes = t::encode_directory(entries);
  auto decoded = pmtiles::decode_directory({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, entries);
}

// ---- lookups ----

struct LookupCase {
  const char* name;
  std::uint8_t z;
  std::uint32_t x, y;
  std::string want;  // "<none>" for nothing
};

TEST(PmtilesTile, RunLengthsAndGrid) {
  for (bool gzip : {true, false}) {
    t::ArchiveSpec spec;
    spec.internal_gzip = gzip;
    spec.tile_gzip = gzip;
    spec.tiles = {{0, "root tile"}, {10, "ten to twelve", 3}, {t::tile_id(3, 7, 0), "z3 x7"}};
    Fixture f;
    auto archive = f.open(t::make_archive(spec));
    ASSERT_TRUE(archive) << archive.error().text();
    // Ids 10, 11, 12 are the three tiles of zoom 2 after its first five (ids 5..20).
    auto by_id = [](std::uint64_t id) {
      for (std::uint8_t z = 0; z <= 3; ++z)
        for (std::uint32_t x = 0; x < (1u << z); ++x)
          for (std::uint32_t y = 0; y < (1u << z); ++y)
            if (pmtiles::zxy_to_tile_id(z, x, y) == id) return std::tuple{z, x, y};
      return std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>{0, 0, 0};
    };
    for (std::uint64_t id : {10, 11, 12}) {
      auto [z, x, y] = by_id(id);
      auto got = (*archive)->tile(z, x, y);
      ASSERT_TRUE(got) << id;
      EXPECT_EQ(as_text(*got), "ten to twelve") << "id " << id << " gzip " << gzip;
    }
    auto [z13, x13, y13] = by_id(13);
    auto thirteen = (*archive)->tile(z13, x13, y13);
    ASSERT_TRUE(thirteen);
    EXPECT_FALSE(thirteen->has_value());

    const std::vector<LookupCase> cases = {
        {"z0", 0, 0, 0, "root tile"},     {"z 32", 32, 0, 0, "<none>"}, {"z 255", 255, 0, 0, "<none>"},
        {"x 8 at z3", 3, 8, 0, "<none>"}, {"y 8 at z3", 3, 0, 8, "<none>"}, {"x 7 at z3", 3, 7, 0, "z3 x7"},
        {"z 31 far corner", 31, 0x7FFF'FFFF, 0x7FFF'FFFF, "<none>"},
    };
    for (const auto& c : cases) {
      auto got = (*archive)->tile(c.z, c.x, c.y);
      ASSERT_TRUE(got) << c.name << ": " << got.error().text();
      EXPECT_EQ(as_text(*got), c.want) << c.name << " gzip " << gzip;
    }
  }
}

TEST(PmtilesTile, PlainArchiveReturnsStoredBytes) {
  t::ArchiveSpec spec;
  spec.tile_gzip = false;
  const std::string stored = t::gzip("looks compressed but the header says plain");
  spec.tiles = {{0, stored}};
  Fixture f;
  auto archive = f.open(t::make_archive(spec));
  ASSERT_TRUE(archive);
  auto got = (*archive)->tile(0, 0, 0);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(as_text(*got), stored);
}

t::ArchiveSpec leafy(int levels, bool gzip) {
  t::ArchiveSpec spec;
  spec.internal_gzip = gzip;
  spec.tile_gzip = gzip;
  spec.leaf_levels = levels;
  spec.leaf_size = 4;
  for (std::uint32_t x = 0; x < 16; ++x)
    for (std::uint32_t y = 0; y < 16; ++y) spec.tiles.push_back({t::tile_id(4, x, y), "t" + std::to_string(x * 16 + y)});
  return spec;
}

TEST(PmtilesTile, FollowsThreeLeafLevelsButNotFour) {
  for (bool gzip : {true, false}) {
    for (int levels : {1, 2, 3}) {
      Fixture f;
      auto archive = f.open(t::make_archive(leafy(levels, gzip)));
      ASSERT_TRUE(archive) << archive.error().text();
      for (std::uint32_t x : {0u, 5u, 15u})
        for (std::uint32_t y : {0u, 9u, 15u}) {
          auto got = (*archive)->tile(4, x, y);
          ASSERT_TRUE(got) << levels << " levels: " << got.error().text();
          EXPECT_EQ(as_text(*got), "t" + std::to_string(x * 16 + y)) << levels << " levels";
        }
      auto outside = (*archive)->tile(5, 0, 0);
      ASSERT_TRUE(outside);
      EXPECT_FALSE(outside->has_value());
    }
    Fixture f;
    auto deep = f.open(t::make_archive(leafy(4, gzip)));
    ASSERT_TRUE(deep);
    auto got = (*deep)->tile(4, 3, 3);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::corrupt);
    // A failed lookup leaves the archive usable: the next one starts afresh.
    auto again = (*deep)->tile(4, 3, 3);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, Kind::corrupt);
  }
}

TEST(PmtilesTile, LeafCacheEmptiesWholeAtSixtyFour) {
  t::ArchiveSpec spec;
  spec.leaf_levels = 1;
  spec.leaf_size = 1;  // one leaf per tile
  for (std::uint32_t x = 0; x < 16; ++x)
    for (std::uint32_t y = 0; y < 5; ++y) spec.tiles.push_back({t::tile_id(4, x, y), std::to_string(x) + "," + std::to_string(y)});
  Fixture f;
  auto archive = f.open(t::make_archive(spec));
  ASSERT_TRUE(archive);
  const auto& a = **archive;
  int looked = 0;
  for (std::uint32_t x = 0; x < 16 && looked < 64; ++x)
    for (std::uint32_t y = 0; y < 5 && looked < 64; ++y, ++looked) ASSERT_TRUE(a.tile(4, x, y).has_value());
  EXPECT_EQ(a.leaf_cache_size(), 64u);
  // A cached leaf is neither read nor decoded again.
  const auto reads = a.reads();
  ASSERT_TRUE(a.tile(4, 0, 0).has_value());
  EXPECT_EQ(a.reads(), reads + 1);  // the tile bytes only
  // The 65th leaf empties the cache, which then holds only the new directory.
  auto got = a.tile(4, 15, 4);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(as_text(*got), "15,4");
  EXPECT_EQ(a.leaf_cache_size(), 1u);
}

// Tile data of 20 bytes of zeros, gzip or not, behind one leaf pointer.
std::string archive_with_root(const std::vector<Entry>& root, const std::string& leaves, const std::string& data,
                              bool gzip = false, std::uint64_t data_offset = 0, std::uint64_t leaf_offset = 0) {
  t::Sections s;
  s.header.internal_compression = gzip ? 2 : 1;
  s.header.tile_compression = gzip ? 2 : 1;
  s.root = gzip ? t::gzip(t::encode_directory_plain(root)) : t::encode_directory_plain(root);
  s.leaves = leaves;
  s.data = data;
  std::string bytes = t::assemble(s);
  if (data_offset || leaf_offset) {
    s.keep_offsets = true;
    s.header.root_offset = 127;
    s.header.root_length = s.root.size();
    s.header.leaf_offset = leaf_offset ? leaf_offset : 127 + s.root.size();
    s.header.data_offset = data_offset ? data_offset : 127 + s.root.size() + leaves.size();
    bytes = t::assemble(s);
  }
  return bytes;
}

TEST(PmtilesTile, OffsetArithmeticNeverWraps) {
  Fixture f;
  const std::string data = "0123456789";
  // data_offset + offset passes 2^64 and would wrap to byte 127 + root: served as past the end.
  {
    const std::uint64_t huge = ~std::uint64_t{0} - 5;
    auto archive = f.open(archive_with_root({{0, 10, 4, 1}}, "", data, false, huge));
    ASSERT_TRUE(archive) << archive.error().text();
    auto got = (*archive)->tile(0, 0, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::io);
    EXPECT_NE(got.error().text().find("неожиданный конец файла"), std::string::npos) << got.error().text();
  }
  // leaf_offset + offset likewise.
  {
    const std::uint64_t huge = ~std::uint64_t{0} - 5;
    auto archive = f.open(archive_with_root({{0, 10, 4, 0}}, "", data, false, 0, huge));
    ASSERT_TRUE(archive);
    auto got = (*archive)->tile(0, 0, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::io);
  }
  // An offset chained from the previous entry past 2^64.
  {
    const std::string v0 = t::encode_varint(0);
    const std::string dir = t::encode_varint(2) + t::encode_varint(0) + t::encode_varint(1) + t::encode_varint(1) +
                            t::encode_varint(1) + t::encode_varint(0xFFFF'FFFF) + t::encode_varint(1) +
                            t::encode_varint(~std::uint64_t{0} - 2) + v0;
    t::Sections s;
    s.header.internal_compression = 1;
    s.header.tile_compression = 1;
    s.root = dir;
    s.data = data;
    auto archive = f.open(t::assemble(s));
    ASSERT_TRUE(archive) << archive.error().text();
    ASSERT_EQ((*archive)->root().size(), 2u);
    auto got = (*archive)->tile(1, 0, 0);  // id 1: the chained entry
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::io);
  }
  // A tile range past the end of the file.
  {
    auto archive = f.open(archive_with_root({{0, 5, 100, 1}}, "", data));
    ASSERT_TRUE(archive);
    auto got = (*archive)->tile(0, 0, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::io);
  }
}

TEST(PmtilesTile, LeafCacheKeysOnOffsetAndLength) {
  // Two leaf pointers at one offset with different lengths. Read whole, the long one is a
  // directory with tile 5; its first byte alone (count 1, no passes) is corrupt. Keyed by the
  // offset alone, the short pointer would answer from the long one's cached directory.
  const std::vector<Entry> inner = {{5, 0, 4, 1}};
  const std::string real = t::encode_directory_plain(inner);
  const std::string leaves = real;
  for (int order = 0; order < 2; ++order) {
    const std::vector<Entry> root = {{0, 0, 1, 0}, {5, 0, static_cast<std::uint32_t>(real.size()), 0}};
    Fixture f;
    auto archive = f.open(archive_with_root(root, leaves, "tile"));
    ASSERT_TRUE(archive) << archive.error().text();
    const auto id5 = std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>{2, 0, 0};  // id 5
    ASSERT_EQ(pmtiles::zxy_to_tile_id(2, 0, 0), 5u);
    auto first_short = [&] {
      auto got = (*archive)->tile(0, 0, 0);  // id 0 → the 1-byte leaf: one byte "1" is a count
      return got;
    };
    auto first_long = [&] { return (*archive)->tile(std::get<0>(id5), std::get<1>(id5), std::get<2>(id5)); };
    if (order == 0) {
      auto s = first_short();
      auto l = first_long();
      ASSERT_FALSE(s);  // count 1 with no passes: corrupt
      ASSERT_TRUE(l) << l.error().text();
      EXPECT_EQ(as_text(*l), "tile");
    } else {
      auto l = first_long();
      auto s = first_short();
      ASSERT_TRUE(l) << l.error().text();
      EXPECT_EQ(as_text(*l), "tile");
      ASSERT_FALSE(s) << "answered from the other leaf's directory";
      EXPECT_EQ(s.error().kind, Kind::corrupt);
    }
  }
}

TEST(PmtilesTile, GzipOutputIsCapped) {
  // A tile that inflates to just over 64 MiB is corrupt; one of exactly 64 MiB is served.
  Fixture f;
  for (std::size_t size : {pmtiles::max_inflated_bytes, pmtiles::max_inflated_bytes + 1}) {
    t::ArchiveSpec spec;
    spec.tiles = {{0, std::string(size, '\0')}};
    auto archive = f.open(t::make_archive(spec));
    ASSERT_TRUE(archive);
    auto got = (*archive)->tile(0, 0, 0);
    if (size == pmtiles::max_inflated_bytes) {
      ASSERT_TRUE(got && *got);
      EXPECT_EQ((*got)->size(), size);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, Kind::corrupt);
    }
  }
}

TEST(PmtilesTile, BrokenGzipIsCorrupt) {
  Fixture f;
  std::string member = t::gzip("some tile bytes");
  for (const std::string& broken : {member.substr(0, member.size() - 3), std::string("not gzip at all"), std::string()}) {
    auto archive = f.open(archive_with_root({{0, 0, static_cast<std::uint32_t>(broken.size()), 1}}, "", broken));
    ASSERT_TRUE(archive);
    // archive_with_root stores plain; switch the tile flag by rebuilding with gzip.
    t::Sections s;
    s.header.internal_compression = 1;
    s.header.tile_compression = 2;
    s.root = t::encode_directory_plain(std::vector<Entry>{{0, 0, static_cast<std::uint32_t>(broken.size()), 1}});
    s.data = broken;
    auto gz = f.open(t::assemble(s));
    ASSERT_TRUE(gz);
    auto got = (*gz)->tile(0, 0, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, Kind::corrupt);
  }
}

TEST(PmtilesTile, ManyThreadsShareOneArchive) {
  t::ArchiveSpec spec = leafy(2, true);
  Fixture f;
  auto archive = f.open(t::make_archive(spec));
  ASSERT_TRUE(archive);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int thread = 0; thread < 8; ++thread)
    threads.emplace_back([&, thread] {
      for (int round = 0; round < 200; ++round) {
        const std::uint32_t x = (round + thread) % 16, y = (round * 3) % 16;
        auto got = (*archive)->tile(4, x, y);
        if (!got || as_text(*got) != "t" + std::to_string(x * 16 + y)) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace olvix::maps
