// Any bytes as a KMZ archive, then its KML: what tracks::read_route does with a .kmz file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/tracks/kml.hpp"
#include "olvix/core/tracks/kmz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A small cap keeps inflating entries within the fuzzer's memory limit.
  auto document = olvix::tracks::kmz_kml(std::string_view(reinterpret_cast<const char*>(data), size), 16 << 20);
  if (document) (void)olvix::tracks::kml(*document);
  return 0;
}
