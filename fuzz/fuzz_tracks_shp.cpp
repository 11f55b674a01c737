// Any bytes through the shapefile reader: reads stay inside the bytes, counts drive no loops.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/tracks/shp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)olvix::tracks::shp(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
