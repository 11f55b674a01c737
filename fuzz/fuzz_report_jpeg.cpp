// Any bytes handed to the act as a photo or a map: the frame reader must stay inside them and
// agree with build::image, which keeps the bytes only when the reader found a frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "olvix/report/format.hpp"
#include "olvix/report/jpeg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that one byte too far is caught by the address sanitizer.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  const auto info = olvix::report::jpeg::info(std::span<const std::uint8_t>(*bytes));
  const auto image = olvix::report::build::image(bytes, "photo.jpg");
  if (info.has_value() != image.has_value()) std::abort();
  if (image && (image->width != info->width || image->height != info->height || image->bytes != bytes)) std::abort();
  return 0;
}
