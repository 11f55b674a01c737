// Fuzzes the time pattern: any pattern and text must give the same reading on the fixed-width
// path of parse() as on the step-by-step matcher alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/core/time_pattern.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The pattern up to the first NUL, the text after it; without a NUL, a pattern of our own.
  const std::size_t cut = input.find('\0');
  const std::string_view pattern = cut == std::string_view::npos ? "%d.%m.%Y %H:%M:%S" : input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);
  const olvix::datetime::Pattern compiled(pattern);
  if (compiled.parse(text) != compiled.parse_stepwise(text)) std::abort();
  return 0;
}
