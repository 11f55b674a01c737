// The act's options as the report commands receive them: JSON text, parsed by the shell, then
// read as ReportOptions. Whatever reads must build a whole act without failing, and the act's
// JSON must parse back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/core/json.hpp"
#include "olvix/core/text.hpp"
#include "olvix/report/build.hpp"
#include "olvix/report/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The shell parses arguments with a repeated key reduced to its last occurrence.
  auto value = olvix::json::parse(text, {.max_depth = 128, .allow_duplicate_keys = true});
  if (!value) return 0;
  auto options = olvix::report::build::read_options(*value);
  if (!options) return 0;
  olvix::report::build::ReportInput input;
  input.options = *options;
  input.version = "1.0.0";
  input.now = {1772749800, 0};
  input.utc_offset_minutes = static_cast<std::int32_t>(options->max_cards % 3000) - 1500;
  input.analysis.search.hotspots.resize(static_cast<std::size_t>(options->max_cards % 5));
  const std::string act = olvix::report::model::to_json(olvix::report::build::build(input));
  if (!olvix::text::is_valid_utf8(act) || !olvix::json::parse(act)) std::abort();
  return 0;
}
