// Any text through the KML reader: a route or "Битый KML", never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/tracks/kml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)olvix::tracks::kml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
