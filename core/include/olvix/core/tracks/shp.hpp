// shp.hpp: reads the lines and points of an ESRI shapefile's main (.shp) file.
#pragma once

#include <expected>
#include <string_view>

#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Points, multipoints, polylines and polygons (with Z or M, which are not read). Never reads
// outside `bytes`, and counts written in the file drive neither a loop beyond its end nor an
// allocation: a record cut short ends the reading with what came before it. Refuses a file that
// is no shapefile, one holding a shape type it cannot draw (naming the type), and one of more
// than `max_positions` positions (raw.hpp).
std::expected<Raw, TrackError> shp(std::string_view bytes);

}  // namespace olvix::tracks
