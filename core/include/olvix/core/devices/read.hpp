// read.hpp: turns a log file and a device profile into a Flight, and recognises BLV exports.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "olvix/core/devices/flight.hpp"
#include "olvix/core/devices/profile.hpp"

namespace olvix::devices {

// Reads the whole file (an unreadable one is ParseError::Io before anything else), decodes it
// as UTF-8 with invalid bytes replaced (a byte-order mark stays), refuses a clock offset
// outside -1439..1439 minutes, and hands the text to the reader of the profile's format.
std::expected<Flight, ParseError> read_flight(const std::filesystem::path& path, const DeviceProfile& profile);

// The built-in BLV profile when the first 4096 bytes of the file look like a BLV export;
// none otherwise, also when the file cannot be read. Never fails.
std::optional<DeviceProfile> detect(const std::filesystem::path& path);

}  // namespace olvix::devices
