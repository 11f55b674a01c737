// positions.hpp: the count of positions a route reader keeps, against the cap of raw.hpp.
#pragma once

#include <cstddef>

#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks::detail {

// "В файле больше 16 777 216 точек — разделите его на части."
TrackError too_many_positions();

// The positions a reader has given to its `Raw` so far. A reader asks before it keeps more, at
// the moment it knows they will be kept (a polyline once it has two), so that a file of exactly
// the cap is read and the refusal of a larger one costs no more than the cap's memory.
class PositionCount {
 public:
  // Whether `more` positions beyond those counted still fit under the cap.
  bool fits(std::size_t more) const { return more <= max_positions - kept_; }
  void add(std::size_t n) { kept_ += n; }
  std::size_t kept() const { return kept_; }

 private:
  std::size_t kept_ = 0;
};

}  // namespace olvix::tracks::detail
