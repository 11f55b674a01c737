// maps_download.hpp: fetching one region with resume, its progress events and the checksum
// that decides whether the file is installed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "olvix/app/commands/maps.hpp"
#include "olvix/app/commands/maps_catalog.hpp"
#include "olvix/core/json.hpp"

namespace olvix::app::commands::maps {

// The payload of "maps:progress".
struct Progress {
  std::string id;
  std::uint64_t received = 0;  // bytes of the region file on disk after this piece
  std::uint64_t total = 0;     // the catalog's size
};
void write(json::Writer& w, const Progress& progress);

inline constexpr std::string_view progress_event = "maps:progress";

// Two lower-case hexadecimal digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);
// SHA-256 of the file's bytes as 64 lower-case hex digits, read in 1 MiB pieces; or the
// system's error text.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);
// Same length, equal with ASCII letters compared without regard to case.
bool checksum_matches(std::string_view computed, std::string_view expected);

// The first byte of a Content-Range value "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"), or
// nullopt for any other form, "bytes */TOTAL" included (RFC 9110, 14.4).
std::optional<std::uint64_t> content_range_start(std::string_view value);

// Checks the part file against the region's checksum and renames it into place.
std::expected<void, std::string> install_part(Maps& maps, const CatalogRegion& region,
                                              const std::filesystem::path& part_path);

}  // namespace olvix::app::commands::maps
