// The records the page sends to the command bodies and the agreement's record: any bytes read
// as the record or give a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "olvix/app/commands/legal.hpp"
#include "olvix/app/commands/report.hpp"
#include "olvix/app/commands/survey_args.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = olvix::json::parse(text);
  if (!value) return 0;
  olvix::app::commands::survey::SurveyEdit edit;
  (void)read(*value, edit);
  olvix::app::commands::survey::ImportRequest request;
  if (read(*value, request) && (request.object_id.size() > size || request.survey_id.size() > size)) std::abort();
  olvix::app::commands::report::ReportFormat format{};
  (void)read(*value, format);
  olvix::app::commands::legal::Acceptance acceptance;
  (void)read(*value, acceptance);
  // The file reader agrees with the value reader.
  const bool as_file = olvix::app::commands::legal::parse_acceptance(text).has_value();
  if (as_file != read(*value, acceptance).has_value()) std::abort();
  return 0;
}
