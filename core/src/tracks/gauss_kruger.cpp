#include "olvix/core/tracks/gauss_kruger.hpp"

#include <cmath>

namespace olvix::tracks {

crs::Crs gauss_kruger(std::uint32_t zone, DatumName datum) {
  crs::Crs system;
  const double z = static_cast<double>(zone);
  system.tm = crs::TmParams{0, 6 * z - 3, 1, z * 1000000 + 500000, 0};
  switch (datum) {
    case DatumName::sk42:
      system.a = 6378245;
      system.f = 1 / 298.3;
      system.towgs84 = {23.57, -140.95, -79.8, 0, -0.35, -0.79, -0.22};
      break;
    case DatumName::sk95:
      system.a = 6378245;
      system.f = 1 / 298.3;
      system.towgs84 = {24.47, -130.89, -81.56, 0, 0, -0.13, -0.22};
      break;
    case DatumName::gsk2011:
      system.a = 6378136.5;
      system.f = 1 / 298.2564151;
      system.towgs84 = {};
      break;
  }
  return system;
}

std::optional<std::uint32_t> zone_of_easting(double easting) {
  if (!std::isfinite(easting)) return std::nullopt;
  const double zone = std::floor(easting / 1000000);
  if (zone < 1 || zone > 60) return std::nullopt;
  return static_cast<std::uint32_t>(zone);
}

}  // namespace olvix::tracks
