// read.hpp: turns a log file and a device profile into a Flight, and recognises BLV exports.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "olvix/core/devices/flight.hpp"
#include "olvix/core/devices/profile.hpp"

namespace olvix::devices {

// A real flight is a few megabytes and this is days of logging at 50 Hz. A larger file is
// refused before it is read: every analysis re-reads every stored log, and one such file
// would take the application down each time its survey is opened.
inline constexpr std::uint64_t max_log_bytes = std::uint64_t{512} << 20;

// Reads the whole file (an unreadable one, or one larger than `max_log_bytes`, is
// ParseError::Io "Не удалось прочитать файл: файл больше 512 МиБ" before anything else; memory
// running out is ParseError::Io with the system's text for it), decodes it
// as UTF-8 with invalid bytes replaced (a byte-order mark stays), refuses a clock offset
// outside -1439..1439 minutes, and hands the text to the reader of the profile's format.
std::expected<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile);

// The built-in BLV profile when the first 4096 bytes of the file look like a BLV export;
// none otherwise, also when the file cannot be read or is larger than `max_log_bytes`. Never fails.
std::optional<DeviceProfile> detect(const std::filesystem::path& path);

}  // namespace olvix::devices
