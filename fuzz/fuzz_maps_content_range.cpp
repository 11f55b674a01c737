// Fuzzes the reader of a map server's Content-Range header: it never crashes or reads past the
// text, accepts only "bytes …" values, and gives the same answer for a copy of the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "olvix/app/commands/maps_download.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace m = olvix::app::commands::maps;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = m::content_range_start(text);
  if (!first) return 0;
  if (!text.starts_with("bytes ")) __builtin_trap();
  if (m::content_range_start(std::string(text)) != first) __builtin_trap();
  return 0;
}
