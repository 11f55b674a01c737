#include "olvix/maps/pmtiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include <fmt/format.h>

#include "olvix/core/text.hpp"

namespace olvix::maps::pmtiles {

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

std::string errno_text(int code) {
  return fmt::format("{} (код ошибки {})", std::error_code(code, std::generic_category()).message(), code);
}

std::uint64_t le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::int32_t le_i32(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                          std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(v);
}

// An unsigned varint of at most 10 bytes; bits past the 64th are dropped.
bool read_varint(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& out) {
  std::uint64_t value = 0;
  for (int shift = 0, count = 0; count < 10; ++count, shift += 7) {
    if (pos >= bytes.size()) return false;
    const std::uint8_t byte = bytes[pos++];
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80u) == 0) {
      out = value;
      return true;
    }
  }
  return false;
}

// Offsets that pass 2^64 stay at the top of the range, where no file reaches, so reading
// them ends as a range past the end of the file instead of wrapping round to real bytes.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > u64_max - a ? u64_max : a + b; }

void rotate(std::uint64_t n, std::uint64_t& x, std::uint64_t& y, std::uint64_t rx, std::uint64_t ry) {
  if (ry == 0) {
    if (rx == 1) {
      x = n - 1 - x;
      y = n - 1 - y;
    }
    std::swap(x, y);
  }
}

}  // namespace

std::string PmtilesError::text() const {
  const std::string shown = text::path_text(path);
  switch (kind) {
    case Kind::io: return fmt::format("не удалось прочитать {}: {}", shown, system);
    case Kind::not_pmtiles: return fmt::format("{} — не файл карты PMTiles версии 3", shown);
    case Kind::corrupt: return fmt::format("файл карты {} повреждён", shown);
  }
  return {};
}

std::uint64_t zxy_to_tile_id(std::uint8_t z, std::uint32_t x, std::uint32_t y) {
  const std::uint64_t n = std::uint64_t{1} << z;
  std::uint64_t id = ((std::uint64_t{1} << (2 * z)) - 1) / 3;
  std::uint64_t px = x, py = y;
  for (std::uint64_t s = n / 2; s > 0; s /= 2) {
    const std::uint64_t rx = (px & s) != 0 ? 1 : 0;
    const std::uint64_t ry = (py & s) != 0 ? 1 : 0;
    id += s * s * ((3 * rx) ^ ry);
    rotate(n, px, py, rx, ry);
  }
  return id;
}

std::size_t directory_bytes(const Directory& directory) {
  return sizeof(Directory) + directory.size() * sizeof(Entry);
}

PmtilesError out_of_memory(const std::filesystem::path& path) {
  return PmtilesError{PmtilesError::Kind::io, path, errno_text(ENOMEM)};
}

std::optional<Directory> decode_directory(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  std::size_t pos = 0;
  std::uint64_t count = 0;
  if (!read_varint(bytes, pos, count)) return std::nullopt;
  // Each entry takes at least one byte in each of the four passes, so a larger count cannot
  // be real: refused here, before the entry list exists, instead of after making a list of
  // 67 million entries (1.6 GB) for a 64 MiB directory that then runs out of bytes. A list
  // larger than the whole leaf cache is refused as well.
  if (count > (bytes.size() - pos) / min_entry_bytes || count > max_directory_entries) return std::nullopt;
  Directory entries(static_cast<std::size_t>(count));
  std::uint64_t tile_id = 0;
  for (auto& entry : entries) {
    std::uint64_t delta = 0;
    if (!read_varint(bytes, pos, delta)) return std::nullopt;
    if (delta > u64_max - tile_id) return std::nullopt;
    tile_id += delta;
    entry.tile_id = tile_id;
  }
  for (auto& entry : entries) {
    std::uint64_t run = 0;
    if (!read_varint(bytes, pos, run) || run > u32_max) return std::nullopt;
    entry.run_length = static_cast<std::uint32_t>(run);
  }
  for (auto& entry : entries) {
    std::uint64_t length = 0;
    if (!read_varint(bytes, pos, length) || length > u32_max) return std::nullopt;
    entry.length = static_cast<std::uint32_t>(length);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint64_t value = 0;
    if (!read_varint(bytes, pos, value)) return std::nullopt;
    if (value == 0) {
      if (i == 0) return std::nullopt;
      entries[i].offset = saturating_add(entries[i - 1].offset, entries[i - 1].length);
    } else {
      entries[i].offset = value - 1;
    }
  }
  return entries;
}

namespace {

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// One decompressor per thread: each tile request runs on a thread of its own, and the
// decompressor is only scratch state.
libdeflate_decompressor* decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
  return d.get();
}

// Deflate expands at most about 1032 to 1.
constexpr std::uint64_t max_deflate_ratio = 1032;

}  // namespace

// libdeflate inflates a whole buffer about three times as fast as zlib's stream, which is what
// a map pan needs (one tile at a time, each well under the cap). It wants the output's room up
// front: the member's trailer gives the size (a hint only: it may lie, or trailing bytes may
// follow the member), then the room doubles up to one byte past the limit.
std::optional<std::vector<std::uint8_t>> gunzip(std::span<const std::uint8_t> bytes, std::size_t limit) {
  libdeflate_decompressor* d = decompressor();
  if (!d || bytes.size() < 18) return std::nullopt;
  const std::uint8_t* t = bytes.data() + bytes.size() - 4;
  const std::uint64_t stated = std::uint64_t{t[0]} | std::uint64_t{t[1]} << 8 | std::uint64_t{t[2]} << 16 |
                               std::uint64_t{t[3]} << 24;
  const std::uint64_t hard = std::uint64_t{limit} + 1;
  const std::uint64_t ceiling = std::min<std::uint64_t>(hard, bytes.size() * max_deflate_ratio);
  std::uint64_t room = std::max<std::uint64_t>(std::min(stated, ceiling), std::min<std::uint64_t>(ceiling, bytes.size() * 3));
  room = std::max<std::uint64_t>(room, 64);
  std::vector<std::uint8_t> out;
  for (;;) {
    // The last try's bytes go before the larger room is made, so at most one room exists.
    out = std::vector<std::uint8_t>();
    out.resize(static_cast<std::size_t>(room));
    std::size_t used_in = 0, produced = 0;
    const libdeflate_result r =
        libdeflate_gzip_decompress_ex(d, bytes.data(), bytes.size(), out.data(), out.size(), &used_in, &produced);
    if (r == LIBDEFLATE_SUCCESS) {
      if (produced > limit) return std::nullopt;
      out.resize(produced);
      return out;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room >= hard) return std::nullopt;
    room = std::min(hard, room * 2);
  }
}

PmtilesError Pmtiles::error(PmtilesError::Kind kind, std::string system) const {
  return PmtilesError{kind, path_, std::move(system)};
}

PmtilesError Pmtiles::past_end() const { return error(PmtilesError::Kind::io, "неожиданный конец файла"); }

Pmtiles::~Pmtiles() {
  if (fd_ >= 0) ::close(fd_);
}

// An allocation that fails (a root of millions of entries, a tile of gigabytes under a memory
// limit) is a failed open or lookup like any other, never the end of the process: the pmt
// scheme's threads and the region import have nothing above them to catch it.
Result<std::shared_ptr<const Pmtiles>> Pmtiles::open(const std::filesystem::path& path) {
  try {
    return open_unguarded(path);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory(path));
  }
}

Result<std::optional<Entry>> Pmtiles::locate(std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
  try {
    return locate_unguarded(z, x, y);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory(path_));
  }
}

Result<Tile> Pmtiles::tile(std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
  try {
    return tile_unguarded(z, x, y);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory(path_));
  }
}

Result<std::shared_ptr<const Pmtiles>> Pmtiles::open_unguarded(const std::filesystem::path& path) {
  std::shared_ptr<Pmtiles> archive(new Pmtiles());
  archive->path_ = path;
  // O_NONBLOCK: a named pipe in the maps folder must not hang the open; regular files ignore it.
  archive->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (archive->fd_ < 0) return std::unexpected(archive->error(PmtilesError::Kind::io, errno_text(errno)));
  struct stat st {};
  if (::fstat(archive->fd_, &st) != 0)
    return std::unexpected(archive->error(PmtilesError::Kind::io, errno_text(errno)));
  if (S_ISDIR(st.st_mode)) return std::unexpected(archive->error(PmtilesError::Kind::io, errno_text(EISDIR)));
  // Anything but a regular file has no size to check ranges against.
  if (!S_ISREG(st.st_mode)) return std::unexpected(archive->error(PmtilesError::Kind::not_pmtiles));
  archive->file_size_ = static_cast<std::uint64_t>(st.st_size);

  auto header = archive->read_bytes(0, header_bytes);
  if (!header) return std::unexpected(archive->error(PmtilesError::Kind::not_pmtiles));
  const std::uint8_t* h = header->data();
  if (std::memcmp(h, "PMTiles", 7) != 0 || h[7] != 3)
    return std::unexpected(archive->error(PmtilesError::Kind::not_pmtiles));
  if (h[97] > 2 || h[98] > 2) return std::unexpected(archive->error(PmtilesError::Kind::not_pmtiles));
  archive->internal_gzip_ = h[97] == 2;
  archive->tile_gzip_ = h[98] == 2;
  archive->root_offset_ = le64(h + 8);
  archive->root_length_ = le64(h + 16);
  archive->leaf_offset_ = le64(h + 40);
  archive->data_offset_ = le64(h + 56);
  archive->min_zoom_ = h[100];
  archive->max_zoom_ = h[101];
  for (int i = 0; i < 4; ++i) archive->bounds_[i] = le_i32(h + 102 + 4 * i) / 10'000'000.0;

  auto root = archive->read_directory(archive->root_offset_, archive->root_length_);
  if (!root) return std::unexpected(std::move(root).error());
  archive->root_ = std::move(*root);
  return std::shared_ptr<const Pmtiles>(std::move(archive));
}

Result<std::vector<std::uint8_t>> Pmtiles::read_bytes(std::uint64_t offset, std::uint64_t length) const {
  // Checked before the buffer exists: a damaged length never allocates more than the file.
  if (offset > file_size_ || length > file_size_ - offset) return std::unexpected(past_end());
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  std::size_t done = 0;
  while (done < out.size()) {
    reads_.fetch_add(1, std::memory_order_relaxed);
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(error(PmtilesError::Kind::io, errno_text(errno)));
    }
    // The file shrank since it was opened.
    if (n == 0) return std::unexpected(past_end());
    done += static_cast<std::size_t>(n);
  }
  return out;
}

Result<std::vector<std::uint8_t>> Pmtiles::decompress(std::vector<std::uint8_t> bytes, bool gzip) const {
  if (!gzip) return bytes;
  auto out = gunzip(bytes);
  if (!out) return std::unexpected(error(PmtilesError::Kind::corrupt));
  return std::move(*out);
}

Result<std::shared_ptr<const Directory>> Pmtiles::read_directory(std::uint64_t offset, std::uint64_t length) const {
  auto raw = read_bytes(offset, length);
  if (!raw) return std::unexpected(std::move(raw).error());
  auto bytes = decompress(std::move(*raw), internal_gzip_);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  auto entries = decode_directory(*bytes);
  if (!entries) return std::unexpected(error(PmtilesError::Kind::corrupt));
  return std::make_shared<const Directory>(std::move(*entries));
}

std::size_t Pmtiles::leaf_cache_size() const {
  std::lock_guard guard(leaf_mutex_);
  return leaf_cache_.size();
}

std::size_t Pmtiles::leaf_cache_held_bytes() const {
  std::lock_guard guard(leaf_mutex_);
  return leaf_cache_bytes_;
}

Result<std::optional<Entry>> Pmtiles::locate_unguarded(std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
  using Found = std::optional<Entry>;
  if (z > 31) return Found{};
  const std::uint64_t n = std::uint64_t{1} << z;
  if (x >= n || y >= n) return Found{};
  const std::uint64_t id = zxy_to_tile_id(z, x, y);

  std::shared_ptr<const Directory> directory = root_;
  for (int depth = 0;;) {
    const Directory& entries = *directory;
    auto after = std::upper_bound(entries.begin(), entries.end(), id,
                                  [](std::uint64_t v, const Entry& e) { return v < e.tile_id; });
    if (after == entries.begin()) return Found{};
    const Entry entry = *(after - 1);
    if (entry.run_length > 0) {
      if (id - entry.tile_id >= entry.run_length) return Found{};
      return Found{entry};
    }

    const std::pair<std::uint64_t, std::uint64_t> key{entry.offset, entry.length};
    std::shared_ptr<const Directory> leaf;
    {
      std::lock_guard guard(leaf_mutex_);
      if (auto it = leaf_cache_.find(key); it != leaf_cache_.end()) leaf = it->second;
    }
    if (!leaf) {
      if (entry.offset > u64_max - leaf_offset_) return std::unexpected(past_end());
      auto decoded = read_directory(leaf_offset_ + entry.offset, entry.length);
      if (!decoded) return std::unexpected(std::move(decoded).error());
      leaf = std::move(*decoded);
      const std::size_t bytes = directory_bytes(*leaf);
      std::lock_guard guard(leaf_mutex_);
      // Emptied whole when either limit would be passed: 64 directories, or 64 MiB of entries
      // (64 leaves of a few million entries each would otherwise hold gigabytes). A directory
      // of the same key (another thread's copy) is replaced, so its bytes do not count.
      auto same = leaf_cache_.find(key);
      const std::size_t replaced = same == leaf_cache_.end() ? 0 : directory_bytes(*same->second);
      if (leaf_cache_.size() >= leaf_cache_capacity || bytes > leaf_cache_bytes - (leaf_cache_bytes_ - replaced)) {
        leaf_cache_.clear();
        leaf_cache_bytes_ = 0;
      } else if (same != leaf_cache_.end()) {
        leaf_cache_.erase(same);
        leaf_cache_bytes_ -= replaced;
      }
      leaf_cache_.emplace(key, leaf);
      leaf_cache_bytes_ += bytes;
    }
    directory = std::move(leaf);
    if (++depth > max_leaf_depth) return std::unexpected(error(PmtilesError::Kind::corrupt));
  }
}

Result<Tile> Pmtiles::tile_unguarded(std::uint8_t z, std::uint32_t x, std::uint32_t y) const {
  auto found = locate_unguarded(z, x, y);
  if (!found) return std::unexpected(std::move(found).error());
  if (!*found) return Tile{};
  const Entry& entry = **found;
  if (entry.offset > u64_max - data_offset_) return std::unexpected(past_end());
  auto raw = read_bytes(data_offset_ + entry.offset, entry.length);
  if (!raw) return std::unexpected(std::move(raw).error());
  auto bytes = decompress(std::move(*raw), tile_gzip_);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return Tile{std::move(*bytes)};
}

}  // namespace olvix::maps::pmtiles
