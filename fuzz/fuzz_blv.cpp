// Fuzzes the BLV reader on arbitrary text (valid UTF-8 or not) and any clock offset.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/core/devices/blv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Two bytes pick an offset inside the valid range of -1439..1439 minutes.
  const int minutes = static_cast<int>((data[0] << 8 | data[1]) % 2879) - 1439;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  (void)olvix::devices::blv::looks_like(text);
  const auto got = olvix::devices::blv::parse(text, minutes * 60);
  if (got) {
    for (std::size_t k = 1; k < got->measurements.size(); ++k)
      if (got->measurements[k - 1].seq > got->measurements[k].seq) __builtin_trap();
    if (got->measurements.empty() || got->warnings.size() > 2) __builtin_trap();
  } else if (got.error().text.empty()) {
    __builtin_trap();
  }
  return 0;
}
