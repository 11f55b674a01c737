// beams.hpp: where several slant-beam rings meet, seen from sufficiently different directions.
//
// Works on a flat local frame in metres; the caller builds the rings and converts the point
// back to latitude and longitude. Pure: no state, never fails; "nothing" is an ordinary answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace olvix::beams {

// One circle of possible source positions.
struct Ring {
  double x = 0;       // centre, metres east of the caller's reference point
  double y = 0;       // centre, metres north of it
  double r = 0;       // radius, metres (the beam's horizontal offset)
  double weight = 0;  // how much the ring counts
  std::uint64_t id = 0;  // the caller's index, returned in `members`, never interpreted
  friend bool operator==(const Ring&, const Ring&) = default;
};

// A located point.
struct BeamFix {
  std::vector<std::uint64_t> members;  // ids of the rings through the point, in input order
  double x = 0;
  double y = 0;
  double rms_m = 0;         // weighted RMS distance of the members from the point
  std::uint64_t views = 0;  // distinct view points among the members, at least 2
  friend bool operator==(const BeamFix&, const BeamFix&) = default;
};

// A ring passes through p when |hypot(ring − p) − r| <= 0.1 r + tolerance. Scores a grid of
// at most about 251 nodes per side, refines the best node by compass search and accepts it
// when at least two view points spread over `min_spread_deg`. Nothing for fewer than two
// rings, no node scoring above 0, one view point, too small a spread, or rings so far out
// (infinite or beyond the precision of a one-metre grid) that no grid can be laid over them.
std::optional<BeamFix> locate(std::span<const Ring> rings, double tolerance_m, double min_spread_deg);

}  // namespace olvix::beams
