// Any text through the DXF reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/tracks/dxf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)olvix::tracks::dxf(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
