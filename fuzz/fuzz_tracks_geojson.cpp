// Any text through the GeoJSON reader, deep nesting included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/tracks/geojson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)olvix::tracks::geojson::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
