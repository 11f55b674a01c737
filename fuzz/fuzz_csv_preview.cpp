// Fuzzes the delimiter guess and the preview of the column-mapping dialog, and its JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "olvix/core/devices/csv_mapped.hpp"
#include "olvix/core/json.hpp"
#include "olvix/core/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t count = data[0] % 16;
  const std::string text = olvix::text::lossy_utf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const char32_t guess = olvix::devices::csv_mapped::guess_delimiter(text);
  if (guess != U',' && guess != U';' && guess != U'\t' && guess != U'|') __builtin_trap();
  const auto preview = olvix::devices::csv_mapped::preview(text, count);
  if (preview.delimiter != guess || preview.rows.size() > count) __builtin_trap();
  const std::string json = olvix::json::to_text(preview);
  if (!olvix::json::parse(json)) __builtin_trap();
  return 0;
}
