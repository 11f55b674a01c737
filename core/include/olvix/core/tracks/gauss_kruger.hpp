// gauss_kruger.hpp: which coordinate system a Gauss–Krüger zone of a Russian datum is.
#pragma once

#include <cstdint>
#include <optional>

#include "olvix/core/crs.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Zone z: central meridian 6z − 3°, false easting z · 1 000 000 + 500 000 m, scale 1, on the
// datum's ellipsoid with its shift to WGS84. Any zone number is taken as it is.
crs::Crs gauss_kruger(std::uint32_t zone, DatumName datum);

// The zone an easting written with its zone prefix lies in (7 512 345.6 m: zone 7); none unless
// it is 1 to 60.
std::optional<std::uint32_t> zone_of_easting(double easting);

}  // namespace olvix::tracks
