// kmz.hpp: finds the KML document inside a KMZ (zipped KML) archive.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// The first entry, in the archive's directory order, whose name ends in ".kml" (any letter
// case), decoded as UTF-8 with invalid bytes replaced. Reads at most `max_entry_bytes` of it:
// a small archive may inflate to gigabytes. Refuses an unreadable archive, an entry that cannot
// be opened and an archive without KML.
std::expected<std::string, TrackError> kmz_kml(std::string_view archive, std::uint64_t max_entry_bytes);

}  // namespace olvix::tracks
