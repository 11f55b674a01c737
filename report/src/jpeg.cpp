// Marker walk of ITU T.81 B.1: markers are FF xx; all but the stand-alone ones (TEM, RSTn,
// SOI) carry a big-endian length that counts its own two bytes.
#include "olvix/report/jpeg.hpp"

#include <cstddef>

namespace olvix::report::jpeg {

namespace {

constexpr std::uint8_t marker_prefix = 0xFF;
// A frame header: FF Cn, length (2), precision (1), lines (2), samples per line (2), components (1).
constexpr std::size_t frame_header_bytes = 10;
// From a marker on, the walk needs its two bytes and a length to go on.
constexpr std::size_t marker_with_length_bytes = 4;

std::uint32_t big_endian_16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bytes[at]) << 8) | bytes[at + 1];
}

bool is_frame_marker(std::uint8_t m) {
  // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool is_standalone_marker(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

}  // namespace

std::optional<JpegInfo> info(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (size < 6 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  std::size_t p = 2;
  // Every turn moves p forward by at least one byte, so the walk ends within `size` turns.
  while (true) {
    if (bytes[p] != marker_prefix) {
      p += 1;
    } else {
      const std::uint8_t m = bytes[p + 1];
      if (is_standalone_marker(m)) {
        p += 2;
      } else if (m == marker_prefix) {
        p += 1;  // fill byte: the next FF starts the marker
      } else if (is_frame_marker(m)) {
        if (size - p < frame_header_bytes) return std::nullopt;
        return JpegInfo{.width = big_endian_16(bytes, p + 7),
                        .height = big_endian_16(bytes, p + 5),
                        .components = bytes[p + 9]};
      } else {
        p += 2 + big_endian_16(bytes, p + 2);
      }
    }
    // p never exceeds size + 65537 here, far from overflowing size_t.
    if (p > size || size - p < marker_with_length_bytes) return std::nullopt;
  }
}

}  // namespace olvix::report::jpeg
