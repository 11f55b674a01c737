// jpeg.hpp: the pixel size and colour components of a JPEG, read from its frame header.
//
// Nothing is decoded: the reader walks the marker segments to the first start-of-frame
// marker. Anything that is not such a JPEG (too short, another format, a segment running past
// the end) gives nothing; no byte outside the given span is ever read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "olvix/report/model.hpp"

namespace olvix::report::jpeg {

using model::JpegInfo;

// The frame header of a 16 x 9 grey picture without image data: the preview's stand-in for
// the map, so that it shows a map picture wherever the exported act will have one.
inline constexpr std::array<std::uint8_t, 17> map_placeholder = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B,
                                                                 0x08, 0x00, 0x09, 0x00, 0x10, 0x01,
                                                                 0x01, 0x11, 0x00, 0xFF, 0xD9};

// The first start-of-frame marker's size and component count, or nothing.
std::optional<JpegInfo> info(std::span<const std::uint8_t> bytes);

}  // namespace olvix::report::jpeg
