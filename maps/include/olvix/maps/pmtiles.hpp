// pmtiles.hpp: reads map tiles out of one PMTiles version 3 archive.
//
// `Pmtiles::open` checks the 127-byte header and decodes the root directory; `Pmtiles::tile`
// answers zoom/column/row with the tile's bytes, already decompressed. The archive is read
// with positional reads only, so any number of threads share one open archive without a lock;
// only the cache of decoded leaf directories sits behind a mutex, held for a lookup or an
// insertion and never across a read or an inflate.
//
// Bad input: any file gives a map, `not_pmtiles`, `corrupt` or `io`. Every range is checked
// against the file's size before a buffer is made for it, offset sums that pass 2^64 count as
// ranges past the end of the file, gzip output is capped at 64 MiB, a directory's entry list
// is bounded by its bytes and by the leaf cache's budget before it is made, the leaf cache
// holds at most 64 directories and 64 MiB of entries, and leaf directories are followed at
// most three levels below the root. A failed lookup leaves the archive usable; so does an
// allocation that fails (`io`, out of memory) instead of ending the process.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace olvix::maps::pmtiles {

// One directory entry. Run length above 0: tiles `tile_id` .. `tile_id + run_length - 1`
// share `length` bytes at `offset` from the data section. Run length 0: a leaf directory of
// `length` bytes at `offset` from the leaf section.
struct Entry {
  std::uint64_t tile_id = 0;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t run_length = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};

using Directory = std::vector<Entry>;

struct PmtilesError {
  enum class Kind : std::uint8_t { io, not_pmtiles, corrupt };
  Kind kind = Kind::io;
  std::filesystem::path path;
  std::string system;  // io only: the system's description of the failure

  // "не удалось прочитать {path}: {system}", "{path} — не файл карты PMTiles версии 3",
  // "файл карты {path} повреждён".
  std::string text() const;
};

template <class T>
using Result = std::expected<T, PmtilesError>;

// Bytes of a tile; nullopt when the archive holds no such tile.
using Tile = std::optional<std::vector<std::uint8_t>>;

inline constexpr std::size_t header_bytes = 127;
// No tile or directory inflates past this: a gzip bomb is a damaged file, not an allocation.
inline constexpr std::size_t max_inflated_bytes = std::size_t{64} << 20;
inline constexpr std::size_t leaf_cache_capacity = 64;
// Decoded entries the leaf cache holds in all; an insertion that would pass it empties the
// cache first, as one past `leaf_cache_capacity` does.
inline constexpr std::size_t leaf_cache_bytes = std::size_t{64} << 20;
// Every entry takes at least one byte in each of the directory's four passes.
inline constexpr std::size_t min_entry_bytes = 4;
// No directory decodes to more entries than the whole leaf cache may hold (2 796 201; real
// writers keep directories to thousands of entries): a directory beyond it is corrupt, so a
// 64 MiB directory of 16.7 million four-byte entries never becomes 400 MB of entries.
inline constexpr std::size_t max_directory_entries = (leaf_cache_bytes - sizeof(Directory)) / sizeof(Entry);
// Leaf levels followed below the root.
inline constexpr int max_leaf_depth = 3;

// The PMTiles v3 tile id: tiles of all lower zooms, then the Hilbert position at zoom z.
// Needs z <= 31 and x, y < 2^z.
std::uint64_t zxy_to_tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y);

// The memory a decoded directory takes, as the leaf cache counts it.
std::size_t directory_bytes(const Directory& directory);

// The lookup failure that stands for an allocation that failed: `io`, out of memory.
PmtilesError out_of_memory(const std::filesystem::path& path);

// Decodes one directory from its (decompressed) bytes; nullopt when it is corrupt, a count
// above what the bytes after it can hold or above `max_directory_entries` included (refused
// before the entry list is made).
std::optional<Directory> decode_directory(std::span<const std::uint8_t> bytes);

// Inflates one gzip member; nullopt when the data is broken or grows past `limit`.
std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> bytes,
                                                std::size_t limit = max_inflated_bytes);

class Pmtiles {
 public:
  // open, tile and locate never throw: an allocation that fails is an `io` error.
  static Result<std::shared_ptr<const Pmtiles>> open(const std::filesystem::path& path);

  ~Pmtiles();
  Pmtiles(const Pmtiles&) = delete;
  Pmtiles& operator=(const Pmtiles&) = delete;

  // Decompressed bytes, nullopt (no such tile, zoom above 31, x or y outside the grid) or an
  // error (`io` for ranges outside the file, `corrupt` for undecodable data or a fourth leaf level).
  Result<Tile> tile(std::uint8_t z, std::uint32_t x, std::uint32_t y) const;
  // The directory walk alone: the entry whose bytes are the tile (leaf directories read and
  // cached on the way), or nullopt.
  Result<std::optional<Entry>> locate(std::uint8_t z, std::uint32_t x, std::uint32_t y) const;

  const std::filesystem::path& path() const { return path_; }
  // West, south, east, north in degrees, as stored (not clamped).
  const std::array<double, 4>& bounds() const { return bounds_; }
  std::uint8_t min_zoom() const { return min_zoom_; }
  std::uint8_t max_zoom() const { return max_zoom_; }
  bool internal_gzip() const { return internal_gzip_; }
  bool tile_gzip() const { return tile_gzip_; }
  const Directory& root() const { return *root_; }

  // For tests: decoded leaf directories held now, their bytes (`directory_bytes`), and
  // positional reads made so far.
  std::size_t leaf_cache_size() const;
  std::size_t leaf_cache_held_bytes() const;
  std::uint64_t reads() const { return reads_.load(std::memory_order_relaxed); }

  // The named steps of a lookup, public for tests and benchmarks; these may throw
  // std::bad_alloc.
  Result<std::vector<std::uint8_t>> read_bytes(std::uint64_t offset, std::uint64_t length) const;
  Result<std::vector<std::uint8_t>> decompress(std::vector<std::uint8_t> bytes, bool gzip) const;
  Result<std::shared_ptr<const Directory>> read_directory(std::uint64_t offset, std::uint64_t length) const;

 private:
  Pmtiles() = default;
  static Result<std::shared_ptr<const Pmtiles>> open_unguarded(const std::filesystem::path& path);
  Result<std::optional<Entry>> locate_unguarded(std::uint8_t z, std::uint32_t x, std::uint32_t y) const;
  Result<Tile> tile_unguarded(std::uint8_t z, std::uint32_t x, std::uint32_t y) const;
  PmtilesError error(PmtilesError::Kind kind, std::string system = {}) const;
  PmtilesError past_end() const;

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t file_size_ = 0;
  std::array<double, 4> bounds_{};
  std::uint64_t root_offset_ = 0, root_length_ = 0;
  std::uint64_t leaf_offset_ = 0, data_offset_ = 0;
  std::uint8_t min_zoom_ = 0, max_zoom_ = 0;
  bool internal_gzip_ = false, tile_gzip_ = false;
  std::shared_ptr<const Directory> root_;

  // Keyed by offset and length together: two damaged entries at one offset with different
  // lengths must not answer from each other's directory.
  mutable std::mutex leaf_mutex_;
  mutable std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_ptr<const Directory>> leaf_cache_;
  mutable std::size_t leaf_cache_bytes_ = 0;  // directory_bytes of everything in leaf_cache_
  mutable std::atomic<std::uint64_t> reads_{0};
};

}  // namespace olvix::maps::pmtiles
