// Fuzzes the PMTiles reader: the input is the whole file; its last nine bytes also pick a
// zoom, column and row to look up (trailing bytes never disturb an archive).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "olvix/maps/pmtiles.hpp"

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void check(const olvix::maps::pmtiles::Result<olvix::maps::pmtiles::Tile>& got) {
  if (!got && got.error().text().empty()) __builtin_trap();
  // Nothing inflates past the cap.
  if (got && *got && (*got)->size() > olvix::maps::pmtiles::max_inflated_bytes) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An in-memory file: the reader opens it by path and reads it with pread like any other.
  static const int fd = memfd_create("fuzz.pmtiles", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return 0;
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  auto archive = olvix::maps::pmtiles::Pmtiles::open(path);
  if (!archive) {
    if (archive.error().text().empty()) __builtin_trap();
    return 0;
  }
  const auto& a = **archive;
  check(a.tile(0, 0, 0));
  if (size >= 9) {
    const std::uint8_t* tail = data + size - 9;
    const std::uint8_t z = tail[0];
    const std::uint32_t x = le32(tail + 1), y = le32(tail + 5);
    check(a.tile(z, x, y));
    // Inside the grid as well, and twice: the second lookup goes through the leaf cache.
    const std::uint8_t zz = z % 32;
    const std::uint32_t mask = zz == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{1} << zz) - 1);
    check(a.tile(zz, x & mask, y & mask));
    check(a.tile(zz, x & mask, y & mask));
  }
  if (a.leaf_cache_size() > olvix::maps::pmtiles::leaf_cache_capacity) __builtin_trap();
  if (a.leaf_cache_held_bytes() > olvix::maps::pmtiles::leaf_cache_bytes) __builtin_trap();
  return 0;
}
