// raw.hpp: the geometry of one route file in the file's own coordinates.
#pragma once

#include <cstddef>
#include <vector>

#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Polylines and single points as [x, y] in the order of the file: x is the first coordinate as
// the file writes it (a longitude or an easting), y the second. No system is attached. Every
// polyline a reader delivers has at least two positions.
// At most this many positions (lines and points together, about 50 times the largest network
// expected) come from one file; a file with more is refused as `TrackError::Invalid` with
// "В файле больше 16 777 216 точек — разделите его на части.", counted while reading so that
// the refusal comes before the memory is spent.
inline constexpr std::size_t max_positions = std::size_t{1} << 24;

struct Raw {
  std::vector<Polyline> lines;
  std::vector<Position> points;
};

}  // namespace olvix::tracks
