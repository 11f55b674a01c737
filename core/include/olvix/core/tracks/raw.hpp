// raw.hpp: the geometry of one route file in the file's own coordinates.
#pragma once

#include <vector>

#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Polylines and single points as [x, y] in the order of the file: x is the first coordinate as
// the file writes it (a longitude or an easting), y the second. No system is attached. Every
// polyline a reader delivers has at least two positions.
struct Raw {
  std::vector<Polyline> lines;
  std::vector<Position> points;
};

}  // namespace olvix::tracks
