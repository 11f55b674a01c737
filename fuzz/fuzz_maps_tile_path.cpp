// Fuzzes the `pmt` scheme's path parser: any raw path answers 200, 400 or 404 (no map is
// installed here, so no lookup fails), and every answer carries the CORS header.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "olvix/app/commands/maps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace m = olvix::app::commands::maps;
  static const auto maps = m::Maps::open(std::nullopt, std::filesystem::temp_directory_path() / "olvix-fuzz-no-maps");
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto r = m::tile_response(*maps, path);
  if (r.status != 200 && r.status != 400 && r.status != 404) __builtin_trap();
  if (r.headers.empty() || r.headers.back().first != "Access-Control-Allow-Origin") __builtin_trap();
  if (!r.body.empty()) __builtin_trap();
  return 0;
}
