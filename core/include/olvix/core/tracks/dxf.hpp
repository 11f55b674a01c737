// dxf.hpp: reads the lines and points of a text (ASCII) DXF drawing.
#pragma once

#include <expected>
#include <string_view>

#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// LINE, POINT, LWPOLYLINE and POLYLINE entities of the ENTITIES section, in file order; closed
// polylines get their first vertex repeated at the end. Refuses a text that is not a text DXF
// (a binary DXF). One forward pass, one group at a time; more than `max_positions` positions
// are refused (raw.hpp).
std::expected<Raw, TrackError> dxf(std::string_view text);

}  // namespace olvix::tracks
