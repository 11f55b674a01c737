// dxf.hpp: reads the lines and points of a text (ASCII) DXF drawing.
#pragma once

#include <expected>
#include <string_view>

#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// LINE, POINT, LWPOLYLINE and POLYLINE entities of the ENTITIES section, in file order. A
// vertex's bulge turns the segment after it into points on the arc (at most 2° of sweep apart);
// a closed polyline ends at its first vertex, which is not repeated when its last vertex is
// already there. A POLYLINE that is a polygon or polyface mesh yields nothing. A leading UTF-8
// byte order mark is skipped. Refuses a text that is not a text DXF (a binary DXF). One forward
// pass, one group at a time; more than `max_positions` positions, arc points included, are
// refused (raw.hpp).
std::expected<Raw, TrackError> dxf(std::string_view text);

}  // namespace olvix::tracks
