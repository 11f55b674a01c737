// Any .prj text through Crs::from_wkt, and a conversion with what it accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/crs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto crs = olvix::crs::Crs::from_wkt(std::string_view(reinterpret_cast<const char*>(data), size));
  if (crs) (void)crs->to_wgs84(37.6, 55.7);
  return 0;
}
