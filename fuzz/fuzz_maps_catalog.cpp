// Fuzzes the catalog reader (the server's regions.json, a regions.json beside imported files,
// a stored catalog.json): whatever it accepts writes back to a text it reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "olvix/app/commands/maps_catalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace m = olvix::app::commands::maps;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto catalog = m::read_catalog(text);
  if (!catalog) return 0;
  const std::string written = olvix::json::to_text(*catalog);
  const auto again = m::read_catalog(written);
  if (!again || olvix::json::to_text(*again) != written) __builtin_trap();
  if (again->regions.size() != catalog->regions.size()) __builtin_trap();
  for (const auto& region : catalog->regions) (void)m::is_plain_file_name(region.id);
  return 0;
}
