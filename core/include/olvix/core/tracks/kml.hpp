// kml.hpp: reads the lines and points of a KML document.
#pragma once

#include <expected>
#include <string_view>

#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Every <coordinates> element (tags in any letter case, with or without an XML prefix such as
// "kml:") becomes a line, or points when the nearest geometry tag before it is a <Point>, or
// nothing when it is a <gx:LatLonQuad> (an image's footprint). An empty <coordinates/> yields
// nothing. Tuples that do not read as two numbers are skipped; a coordinates element without
// its ">" or closing tag is refused with "Битый KML".
// One forward pass over the text, which is not copied; more than `max_positions` positions
// are refused (raw.hpp).
std::expected<Raw, TrackError> kml(std::string_view text);

}  // namespace olvix::tracks
