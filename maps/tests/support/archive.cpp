#include "support/archive.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace olvix::maps::testing {

namespace {

void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_i32(std::string& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::int32_t e7(double degrees) { return static_cast<std::int32_t>(std::llround(degrees * 10'000'000.0)); }

}  // namespace

std::string encode_header(const Header& h) {
  std::string out = "PMTiles";
  out.push_back(static_cast<char>(h.version));
  for (std::uint64_t v : {h.root_offset, h.root_length, h.metadata_offset, h.metadata_length, h.leaf_offset,
                          h.leaf_length, h.data_offset, h.data_length, h.addressed_tiles, h.tile_entries,
                          h.tile_contents})
    put_u64(out, v);
  for (std::uint8_t v : {h.clustered, h.internal_compression, h.tile_compression, h.tile_type, h.min_zoom, h.max_zoom})
    out.push_back(static_cast<char>(v));
  for (double v : h.bounds) put_i32(out, e7(v));
  out.push_back(static_cast<char>(h.center_zoom));
  put_i32(out, e7(h.center_lon));
  put_i32(out, e7(h.center_lat));
  if (out.size() != pmtiles::header_bytes) throw std::logic_error("header size");
  return out;
}

std::string encode_varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

namespace {

std::string encode(std::span<const pmtiles::Entry> entries, bool chain) {
  std::string out = encode_varint(entries.size());
  std::uint64_t last = 0;
  for (const auto& e : entries) {
    out += encode_varint(e.tile_id - last);
    last = e.tile_id;
  }
  for (const auto& e : entries) out += encode_varint(e.run_length);
  for (const auto& e : entries) out += encode_varint(e.length);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (chain && i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length)
      out += encode_varint(0);
    else
      out += encode_varint(entries[i].offset + 1);
  }
  return out;
}

}  // namespace

std::string encode_directory(std::span<const pmtiles::Entry> entries) { return encode(entries, true); }
std::string encode_directory_plain(std::span<const pmtiles::Entry> entries) { return encode(entries, false); }

std::string gzip(std::string_view bytes) {
  z_stream s{};
  if (deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&s, bytes.size()) + 32, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int ret = deflate(&s, Z_FINISH);
  deflateEnd(&s);
  if (ret != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  return out;
}

std::string assemble(const Sections& sections) {
  Header h = sections.header;
  if (!sections.keep_offsets) {
    h.root_offset = pmtiles::header_bytes;
    h.root_length = sections.root.size();
    h.metadata_offset = h.root_offset + h.root_length;
    h.metadata_length = 0;
    h.leaf_offset = h.metadata_offset;
    h.leaf_length = sections.leaves.size();
    h.data_offset = h.leaf_offset + h.leaf_length;
    h.data_length = sections.data.size();
  }
  return encode_header(h) + sections.root + sections.leaves + sections.data;
}

std::string make_archive(const ArchiveSpec& spec) {
  std::vector<TileSpec> tiles = spec.tiles;
  std::stable_sort(tiles.begin(), tiles.end(), [](const TileSpec& a, const TileSpec& b) { return a.tile_id < b.tile_id; });

  // Equal payloads are stored once; entries keep the tile order so chained offsets appear.
  std::string data;
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> stored;
  std::vector<pmtiles::Entry> entries;
  entries.reserve(tiles.size());
  for (const auto& t : tiles) {
    auto it = stored.find(t.bytes);
    if (it == stored.end()) {
      const std::string body = spec.tile_gzip ? gzip(t.bytes) : t.bytes;
      it = stored.emplace(t.bytes, std::pair{data.size(), static_cast<std::uint32_t>(body.size())}).first;
      data += body;
    }
    entries.push_back(pmtiles::Entry{t.tile_id, it->second.first, it->second.second, t.run_length});
  }

  auto pack = [&](const std::vector<pmtiles::Entry>& list) {
    const std::string raw = encode_directory(list);
    return spec.internal_gzip ? gzip(raw) : raw;
  };
  std::string leaves;
  std::vector<pmtiles::Entry> level = std::move(entries);
  for (int depth = 0; depth < spec.leaf_levels; ++depth) {
    std::vector<pmtiles::Entry> pointers;
    for (std::size_t start = 0; start < level.size(); start += spec.leaf_size) {
      const std::size_t stop = std::min(level.size(), start + spec.leaf_size);
      const std::vector<pmtiles::Entry> chunk(level.begin() + static_cast<std::ptrdiff_t>(start),
                                              level.begin() + static_cast<std::ptrdiff_t>(stop));
      const std::string bytes = pack(chunk);
      pointers.push_back(pmtiles::Entry{chunk.front().tile_id, leaves.size(), static_cast<std::uint32_t>(bytes.size()), 0});
      leaves += bytes;
    }
    level = std::move(pointers);
  }

  Sections sections;
  sections.header.internal_compression = spec.internal_gzip ? 2 : 1;
  sections.header.tile_compression = spec.tile_gzip ? 2 : 1;
  sections.header.min_zoom = spec.min_zoom;
  sections.header.max_zoom = spec.max_zoom;
  sections.header.bounds = spec.bounds;
  sections.header.addressed_tiles = tiles.size();
  sections.header.tile_entries = tiles.size();
  sections.header.tile_contents = stored.size();
  sections.root = pack(level);
  sections.leaves = std::move(leaves);
  sections.data = std::move(data);
  return assemble(sections);
}

std::uint64_t tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y) {
  std::uint64_t acc = 0;
  for (std::uint8_t t = 0; t < z; ++t) acc += std::uint64_t{1} << (2 * t);
  const std::uint64_t n = std::uint64_t{1} << z;
  std::uint64_t px = x, py = y, d = 0;
  for (std::uint64_t s = n / 2; s > 0; s /= 2) {
    const std::uint64_t rx = (px & s) > 0, ry = (py & s) > 0;
    d += s * s * ((3 * rx) ^ ry);
    if (ry == 0) {
      if (rx == 1) {
        px = s - 1 - px;  // rotate within the remaining quadrant
        py = s - 1 - py;
      }
      std::swap(px, py);
    }
  }
  return acc + d;
}

std::tuple<std::uint8_t, std::uint32_t, std::uint32_t> tile_zxy(std::uint64_t id) {
  std::uint8_t z = 0;
  std::uint64_t base = 0;
  while (z < 31 && id >= base + (std::uint64_t{1} << (2 * z))) {
    base += std::uint64_t{1} << (2 * z);
    ++z;
  }
  const std::uint64_t n = std::uint64_t{1} << z;
  std::uint64_t t = id - base, x = 0, y = 0;
  for (std::uint64_t s = 1; s < n; s *= 2) {
    const std::uint64_t rx = 1 & (t / 2), ry = 1 & (t ^ rx);
    if (ry == 0) {
      if (rx == 1) {
        x = s - 1 - x;
        y = s - 1 - y;
      }
      std::swap(x, y);
    }
    x += s * rx;
    y += s * ry;
    t /= 4;
  }
  return {z, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

}  // namespace olvix::maps::testing
