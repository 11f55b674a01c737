// font_files.hpp: the bytes of the embedded PT Sans Regular and Bold files.
#pragma once

#include <cstdint>
#include <span>

namespace olvix::report::fonts {

enum class Style : std::uint8_t { regular, bold };

// The whole TrueType file as it was committed under report/fonts/.
std::span<const std::uint8_t> file(Style style);

}  // namespace olvix::report::fonts
