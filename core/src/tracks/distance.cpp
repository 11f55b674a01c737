#include "olvix/core/tracks/distance.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace olvix::tracks {
namespace {

constexpr double metres_per_degree = 111195;
constexpr double radians_per_degree = 0.017453292519943295;
constexpr std::size_t fanout = 16;
// Below this many segments the tree saves nothing.
constexpr std::size_t index_threshold = 256;
// Positions beyond this (degrees) or non-finite ones are not indexed: the pruning margin below
// is sized for coordinates on the Earth.
constexpr double indexable_degrees = 1000;

double scale_x(double lat) { return metres_per_degree * std::cos(lat * radians_per_degree); }

// The one formula both the plain scan and the index use, so that they agree to the bit.
inline double segment_distance(double lon1, double lat1, double lon2, double lat2, double lat, double lon, double kx) {
  const double ax = (lon1 - lon) * kx, ay = (lat1 - lat) * metres_per_degree;
  const double bx = (lon2 - lon) * kx, by = (lat2 - lat) * metres_per_degree;
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  double t = 0;
  if (length2 > 0) t = std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0);
  const double px = ax + t * dx, py = ay + t * dy;
  return std::sqrt(px * px + py * py);
}

inline double point_distance(double plon, double plat, double lat, double lon, double kx) {
  const double ax = (plon - lon) * kx, ay = (plat - lat) * metres_per_degree;
  return std::sqrt(ax * ax + ay * ay);
}

inline double candidate_distance(const auto& s, double lat, double lon, double kx) {
  return s.point ? point_distance(s.lon1, s.lat1, lat, lon, kx)
                 : segment_distance(s.lon1, s.lat1, s.lon2, s.lat2, lat, lon, kx);
}

// The first candidate is taken; a smaller one replaces it; not-a-number never replaces a
// number and is always replaced by one.
inline void consider(std::optional<double>& best, double candidate) {
  if (!best || candidate < *best || (std::isnan(*best) && !std::isnan(candidate))) best = candidate;
}

std::uint64_t spread_bits(std::uint32_t v) {
  std::uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

}  // namespace

std::optional<double> distance_to_tracks(std::span<const Track> tracks, double lat, double lon) {
  const double kx = scale_x(lat);
  std::optional<double> best;
  for (const Track& track : tracks) {
    for (const Polyline& line : track.lines) {
      if (line.size() < 2) continue;
      for (std::size_t k = 1; k < line.size(); ++k)
        consider(best, segment_distance(line[k - 1][0], line[k - 1][1], line[k][0], line[k][1], lat, lon, kx));
    }
    for (const Position& p : track.points) consider(best, point_distance(p[0], p[1], lat, lon, kx));
  }
  return best;
}

TrackIndex::TrackIndex(std::span<const Track> tracks) {
  bool bounded = true;
  auto note = [&](const Position& p) {
    if (!(std::fabs(p[0]) <= indexable_degrees && std::fabs(p[1]) <= indexable_degrees)) bounded = false;
  };
  for (const Track& track : tracks) {
    for (const Polyline& line : track.lines) {
      if (line.size() < 2) continue;
      for (std::size_t k = 1; k < line.size(); ++k) {
        segments_.push_back({line[k - 1][0], line[k - 1][1], line[k][0], line[k][1], false});
        note(line[k - 1]);
        note(line[k]);
      }
    }
    for (const Position& p : track.points) {
      segments_.push_back({p[0], p[1], p[0], p[1], true});
      note(p);
    }
  }
  indexed_ = bounded && segments_.size() >= index_threshold;
  if (!indexed_) return;

  // Sort along a Z-order curve of the midpoints so that each leaf covers a small area.
  std::vector<std::pair<std::uint64_t, std::size_t>> keys(segments_.size());
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    const Segment& s = segments_[k];
    double mx = ((s.lon1 + s.lon2) / 2 + indexable_degrees) / (2 * indexable_degrees);
    double my = ((s.lat1 + s.lat2) / 2 + indexable_degrees) / (2 * indexable_degrees);
    auto q = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 4294967295.0); };
    keys[k] = {spread_bits(q(mx)) | (spread_bits(q(my)) << 1), k};
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Segment> sorted(segments_.size());
  for (std::size_t k = 0; k < keys.size(); ++k) sorted[k] = segments_[keys[k].second];
  segments_ = std::move(sorted);

  std::vector<Box> leaves;
  for (std::size_t first = 0; first < segments_.size(); first += fanout) {
    Box box{segments_[first].lon1, segments_[first].lat1, segments_[first].lon1, segments_[first].lat1};
    for (std::size_t k = first; k < std::min(first + fanout, segments_.size()); ++k) {
      const Segment& s = segments_[k];
      box.min_lon = std::min({box.min_lon, s.lon1, s.lon2});
      box.max_lon = std::max({box.max_lon, s.lon1, s.lon2});
      box.min_lat = std::min({box.min_lat, s.lat1, s.lat2});
      box.max_lat = std::max({box.max_lat, s.lat1, s.lat2});
    }
    leaves.push_back(box);
  }
  levels_.push_back(std::move(leaves));
  while (levels_.back().size() > 1) {
    const std::vector<Box>& below = levels_.back();
    std::vector<Box> above;
    for (std::size_t first = 0; first < below.size(); first += fanout) {
      Box box = below[first];
      for (std::size_t k = first; k < std::min(first + fanout, below.size()); ++k) {
        box.min_lon = std::min(box.min_lon, below[k].min_lon);
        box.max_lon = std::max(box.max_lon, below[k].max_lon);
        box.min_lat = std::min(box.min_lat, below[k].min_lat);
        box.max_lat = std::max(box.max_lat, below[k].max_lat);
      }
      above.push_back(box);
    }
    levels_.push_back(std::move(above));
  }
}

namespace {

// A lower bound of every distance inside the box in the same plane; rounding makes computed
// distances differ from exact ones by far less than the margin with which it is compared.
double box_bound(double min_lon, double min_lat, double max_lon, double max_lat, double lat, double lon, double kx) {
  auto gap = [](double lo, double hi) {
    if (lo > hi) std::swap(lo, hi);
    if (lo > 0) return lo;
    if (hi < 0) return -hi;
    return 0.0;
  };
  const double gx = gap((min_lon - lon) * kx, (max_lon - lon) * kx);
  const double gy = gap((min_lat - lat) * metres_per_degree, (max_lat - lat) * metres_per_degree);
  return std::sqrt(gx * gx + gy * gy);
}

bool may_hold_nearer(double bound, const std::optional<double>& best) {
  if (!best) return true;
  return bound <= *best + 1e-6 + *best * 1e-9;
}

}  // namespace

void TrackIndex::search(std::size_t level, std::size_t node, double lat, double lon, double kx,
                        std::optional<double>& best) const {
  if (level == 0) {
    const std::size_t first = node * fanout, last = std::min(first + fanout, segments_.size());
    for (std::size_t k = first; k < last; ++k) {
      consider(best, candidate_distance(segments_[k], lat, lon, kx));
    }
    return;
  }
  const std::vector<Box>& children = levels_[level - 1];
  const std::size_t first = node * fanout, last = std::min(first + fanout, children.size());
  std::array<std::pair<double, std::size_t>, fanout> order{};
  std::size_t count = 0;
  for (std::size_t k = first; k < last; ++k) {
    const Box& b = children[k];
    order[count++] = {box_bound(b.min_lon, b.min_lat, b.max_lon, b.max_lat, lat, lon, kx), k};
  }
  std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));
  for (std::size_t k = 0; k < count; ++k) {
    if (!may_hold_nearer(order[k].first, best)) break;
    search(level - 1, order[k].second, lat, lon, kx, best);
  }
}

std::optional<double> TrackIndex::distance(double lat, double lon) const {
  const double kx = scale_x(lat);
  std::optional<double> best;
  if (!indexed_ || !(std::fabs(lat) <= indexable_degrees && std::fabs(lon) <= indexable_degrees)) {
    for (const Segment& s : segments_) consider(best, candidate_distance(s, lat, lon, kx));
    return best;
  }
  search(levels_.size(), 0, lat, lon, kx, best);
  return best;
}

}  // namespace olvix::tracks
