// archive.hpp: a PMTiles version 3 writer for tests, fuzz seeds and benchmarks.
//
// `make_archive` builds a whole archive from tiles: leaf directories to any depth, gzip or
// plain, run lengths, equal payloads stored once (shared offsets). The lower pieces
// (`encode_header`, `encode_directory`, `assemble`) let a test break any field on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "olvix/maps/pmtiles.hpp"

namespace olvix::maps::testing {

struct Header {
  std::uint8_t version = 3;
  std::uint64_t root_offset = 127, root_length = 0;
  std::uint64_t metadata_offset = 0, metadata_length = 0;
  std::uint64_t leaf_offset = 0, leaf_length = 0;
  std::uint64_t data_offset = 0, data_length = 0;
  std::uint64_t addressed_tiles = 0, tile_entries = 0, tile_contents = 0;
  std::uint8_t clustered = 1;
  std::uint8_t internal_compression = 2, tile_compression = 2;
  std::uint8_t tile_type = 1;  // mvt
  std::uint8_t min_zoom = 0, max_zoom = 14;
  // West, south, east, north in degrees; stored as 1e-7 degree counts.
  std::array<double, 4> bounds{-180.0, -85.0, 180.0, 85.0};
  std::uint8_t center_zoom = 0;
  double center_lon = 0, center_lat = 0;
};

// The 127 header bytes.
std::string encode_header(const Header& header);
std::string encode_varint(std::uint64_t value);
// Entries in order, offsets written as 0 when they follow the previous entry's bytes.
std::string encode_directory(std::span<const pmtiles::Entry> entries);
// The four passes exactly as given: no chaining, offsets stored as offset + 1.
std::string encode_directory_plain(std::span<const pmtiles::Entry> entries);
std::string gzip(std::string_view bytes);

// Header, root, leaves and data one after another; the header's offsets and lengths are set
// from the sections unless `keep_offsets` (a test that breaks them on purpose).
struct Sections {
  Header header;
  std::string root, leaves, data;
  bool keep_offsets = false;
};
std::string assemble(const Sections& sections);

struct TileSpec {
  std::uint64_t tile_id = 0;
  std::string bytes;  // uncompressed
  std::uint32_t run_length = 1;
};

struct ArchiveSpec {
  std::vector<TileSpec> tiles;  // sorted by tile id by the writer
  bool internal_gzip = true;
  bool tile_gzip = true;
  std::uint8_t min_zoom = 0, max_zoom = 14;
  std::array<double, 4> bounds{-180.0, -85.0, 180.0, 85.0};
  // Leaf levels below the root (0: every entry in the root), each directory holding at most
  // `leaf_size` entries.
  int leaf_levels = 0;
  std::size_t leaf_size = 64;
};

std::string make_archive(const ArchiveSpec& spec);

// Tile id of (z, x, y), the writer's own copy of the Hilbert numbering.
std::uint64_t tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y);
// The inverse: zoom, column and row of a tile id (zoom at most 31).
std::tuple<std::uint8_t, std::uint32_t, std::uint32_t> tile_zxy(std::uint64_t id);

}  // namespace olvix::maps::testing
