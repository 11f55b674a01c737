// The column-mapping screen's two commands: a first look at an unknown log and a trial read of
// the whole file through the mapping being set up. Both only read.
#include <algorithm>
#include <filesystem>

#include "answers.hpp"
#include "olvix/app/args.hpp"
#include "olvix/core/devices/csv_mapped.hpp"
#include "olvix/core/devices/read.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"
#include "survey_bodies.hpp"

namespace olvix::app::commands::survey {

namespace {

constexpr std::size_t preview_rows = 12;
constexpr std::size_t trial_readings = 5;

}  // namespace

Answer csv_preview(Context&, const json::Value& args) {
  OLVIX_ARG(path, args::text(args, "csv_preview", "path"));
  auto bytes = file::read(std::filesystem::path(path));
  if (!bytes) return message(fmt::format("Файл не читается: {}", system_text(bytes.error())));
  return json_answer(devices::csv_mapped::preview(text::lossy_utf8(*bytes), preview_rows));
}

Answer csv_try_mapping(Context&, const json::Value& args) {
  OLVIX_ARG(path, args::text(args, "csv_try_mapping", "path"));
  OLVIX_ARG(mapping, args::record<devices::CsvMapping>(args, "csv_try_mapping", "mapping"));
  OLVIX_ARG(offset_minutes, args::integer32(args, "csv_try_mapping", "utcOffsetMinutes"));
  // Built for this one call and dropped: never stored, never offered as a profile.
  const devices::DeviceProfile probe{"probe", "проба", devices::format::Csv{std::move(mapping)}, offset_minutes};
  auto flight = devices::read_flight(std::filesystem::path(path), probe);
  if (!flight) return message(std::move(flight.error().text));

  const auto& readings = flight->measurements;
  json::Writer w;
  w.begin_array();
  w.value(static_cast<std::uint64_t>(readings.size()));
  w.begin_array();
  for (std::size_t i = 0; i < std::min(readings.size(), trial_readings); ++i) w.value(readings[i]);
  w.end_array();
  w.value(flight->warnings);
  w.end_array();
  return w.take();
}

}  // namespace olvix::app::commands::survey
