// search_math.hpp: the small numeric rules shared by the summary, the hotspot search and beam
// location (great-circle distance, the local plane, NaN-ignoring extrema, total order).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace olvix::detail {

constexpr double deg_to_rad = 0.017453292519943295;
constexpr double metres_per_degree = 111195.0;
constexpr double earth_diameter_m = 12742017.6;  // twice the mean radius 6371008.8 m

// Haversine distance in metres given the cosines of both latitudes (in radians), so that a walk
// along a path computes each cosine once; evaluated exactly in the order the results depend on.
inline double haversine_m(double lat1, double lon1, double cos_phi1, double lat2, double lon2, double cos_phi2) {
  const double phi1 = lat1 * deg_to_rad;
  const double phi2 = lat2 * deg_to_rad;
  const double lambda1 = lon1 * deg_to_rad;
  const double lambda2 = lon2 * deg_to_rad;
  const double half_dphi = std::sin((phi2 - phi1) * 0.5);
  const double half_dlambda = std::sin((lambda2 - lambda1) * 0.5);
  return earth_diameter_m *
         std::asin(std::sqrt(half_dphi * half_dphi + cos_phi1 * cos_phi2 * (half_dlambda * half_dlambda)));
}

// The cosine of a latitude in degrees, as the haversine distance takes it.
inline double cos_latitude(double lat) { return std::cos(lat * deg_to_rad); }

inline double haversine_m(double lat1, double lon1, double lat2, double lon2) {
  return haversine_m(lat1, lon1, cos_latitude(lat1), lat2, lon2, cos_latitude(lat2));
}

// Running extrema that ignore NaN operands: a NaN never replaces a number, and a number
// always replaces a NaN. On equal values the current one stays.
inline double max_ignoring_nan(double current, double v) {
  if (std::isnan(current)) return v;
  return v > current ? v : current;
}
inline double min_ignoring_nan(double current, double v) {
  if (std::isnan(current)) return v;
  return v < current ? v : current;
}

// IEEE 754 totalOrder as a signed integer key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
inline std::int64_t total_order_key(double v) {
  auto bits = std::bit_cast<std::int64_t>(v);
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

// The flat plane at a point: metres north and east of it.
struct LocalPlane {
  double lat0 = 0;
  double lon0 = 0;
  double cos0 = 1;
  LocalPlane() = default;
  LocalPlane(double lat, double lon) : lat0(lat), lon0(lon), cos0(std::cos(lat * deg_to_rad)) {}
  double north(double lat) const { return (lat - lat0) * metres_per_degree; }
  double east(double lon) const { return (lon - lon0) * metres_per_degree * cos0; }
};

}  // namespace olvix::detail
