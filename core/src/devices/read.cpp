#include "olvix/core/devices/read.hpp"

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "devices/reader_support.hpp"
#include "olvix/core/devices/blv.hpp"
#include "olvix/core/devices/csv_mapped.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"

namespace olvix::devices {
namespace {

// Only as much of a file as `detect` needs to see a header.
constexpr std::size_t detect_bytes = 4096;

std::string system_text(int error) { return std::system_category().message(error); }

// A valid file (the usual case) is taken over as it is, so that no second copy is made.
std::string decoded(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::lossy_utf8(bytes);
}

ParseError read_error(std::error_code error) {
  if (error == std::errc::file_too_large) return ParseError::io(fmt::format("файл больше {} МиБ", max_log_bytes >> 20));
  return ParseError::io(system_text(error.value()));
}

std::expected<Flight, ParseError> read_flight_text(const std::filesystem::path& path, const DeviceProfile& profile) {
  std::expected<std::string, std::error_code> bytes = file::read_whole(path, max_log_bytes);
  if (!bytes) return std::unexpected(read_error(bytes.error()));
  const std::string text = decoded(std::move(*bytes));

  const std::expected<std::int32_t, std::string> offset_seconds = offset(profile);
  if (!offset_seconds) return std::unexpected(ParseError::message(offset_seconds.error()));

  std::expected<Readings, ParseError> readings = std::visit(
      [&](const auto& format) -> std::expected<Readings, ParseError> {
        if constexpr (std::is_same_v<std::decay_t<decltype(format)>, format::Csv>)
          return csv_mapped::parse(text, format.mapping, *offset_seconds);
        else
          return blv::parse(text, *offset_seconds);
      },
      profile.format);
  if (!readings) return std::unexpected(std::move(readings).error());

  Flight flight;
  flight.file_name = text::file_name_text(path);
  flight.device = profile.name;
  flight.measurements = std::move(readings->measurements);
  flight.warnings = std::move(readings->warnings);
  return flight;
}

}  // namespace

std::expected<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile) {
  // Memory running out while a log is read fails that one log: the survey's other flights and
  // the process carry on.
  try {
    return read_flight_text(path, profile);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ParseError::io(system_text(ENOMEM)));
  }
}

std::optional<DeviceProfile> detect(const std::filesystem::path& path) {
  try {
    // A log that read_flight would refuse as too large is not offered a profile either.
    std::expected<std::string, std::error_code> bytes = file::read_head(path, detect_bytes, max_log_bytes);
    if (!bytes) return std::nullopt;
    // A character cut by the limit becomes U+FFFD, as any other broken sequence.
    if (!blv::looks_like(text::lossy_utf8(*bytes))) return std::nullopt;
    return DeviceProfile::blv_ch4_400();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace olvix::devices
