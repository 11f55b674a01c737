// distance.hpp: how far a place lies from the nearest pipeline route.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "olvix/core/tracks/records.hpp"

namespace olvix::tracks {

// Metres from (lat, lon) to the nearest segment of a polyline (of at least two positions) or
// marker point among all routes, measured in the local plane around the place (111195 m per
// degree of latitude, times the cosine of the latitude per degree of longitude; longitudes are
// not wrapped). None when the routes hold no such segment or point. One pass, no allocation.
std::optional<double> distance_to_tracks(std::span<const Track> tracks, double lat, double lon);

// The same measurement prepared for many places against a large network: a tree of bounding
// boxes prunes what cannot be nearer. Gives bit for bit what `distance_to_tracks` gives for the
// routes it was built from. Keeps its own copy of the positions.
class TrackIndex {
 public:
  explicit TrackIndex(std::span<const Track> tracks);
  std::optional<double> distance(double lat, double lon) const;

 private:
  struct Segment {
    double lon1, lat1, lon2, lat2;  // a marker point has both ends at itself
    bool point;
  };
  struct Box {
    double min_lon, min_lat, max_lon, max_lat;
  };
  void search(std::size_t level, std::size_t node, double lat, double lon, double kx, std::optional<double>& best) const;

  std::vector<Segment> segments_;
  std::vector<std::vector<Box>> levels_;  // levels_[0]: boxes of leaves; the last level has one box
  bool indexed_ = false;                  // false: few, unbounded or non-finite positions, scanned in order
};

}  // namespace olvix::tracks
