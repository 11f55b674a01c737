// crs.hpp: converts positions of a described coordinate system into WGS84 degrees.
//
// A `Crs` is geographic or transverse Mercator (Gauss–Krüger) on an ellipsoid, with a
// seven-parameter shift to WGS84. It is read from a PROJ-style definition or from the WKT text of
// a `.prj` file; both readers refuse what they cannot honour with a `CrsError` rather than guess,
// because a route drawn hundreds of metres off is worse than no route. Everything here is pure
// computation: no projection library, no state, safe from any thread.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace olvix::crs {

// A refusal of a definition; `text` is the reason alone, `display()` what the user sees.
struct CrsError {
  std::string text;
  std::string display() const;  // "Система координат не распознана: {}"
};

struct TmParams {
  double lat_0 = 0;  // latitude of origin, degrees
  double lon_0 = 0;  // central meridian, degrees
  double k_0 = 1;    // scale factor on the central meridian
  double x_0 = 0;    // false easting, metres
  double y_0 = 0;    // false northing, metres
  friend bool operator==(const TmParams&, const TmParams&) = default;
};

// Seven-parameter shift to WGS84: dx, dy, dz (m), rx, ry, rz (arc-seconds), ds (ppm). The
// rotations are held in the coordinate-frame sense, i.e. negated against a towgs84 list.
using Shift = std::array<double, 7>;

struct Crs {
  std::optional<TmParams> tm;  // absent: geographic longitude and latitude in degrees
  double a = 6378137;          // semi-major axis, metres
  double f = 1 / 298.257223563;  // flattening; 0 for a sphere
  Shift towgs84{};

  static std::expected<Crs, CrsError> from_proj(std::string_view definition);
  static std::expected<Crs, CrsError> from_wkt(std::string_view wkt);

  // (longitude, latitude) in WGS84 degrees of one position: x, y are longitude and latitude for
  // a geographic system, easting and northing in metres for transverse Mercator. Never fails;
  // a position far outside the system gives non-finite or out-of-range numbers for the caller
  // to check. For many positions build a `Conversion` once instead.
  std::array<double, 2> to_wgs84(double x, double y) const;

  friend bool operator==(const Crs&, const Crs&) = default;
};

// The WGS84 system itself: converting with it changes nothing.
Crs wgs84();

// Krüger's series of the transverse Mercator projection for one ellipsoid, to n⁶.
struct Tm {
  std::array<double, 6> alpha{};  // forward series
  std::array<double, 6> beta{};   // inverse series
  double e = 0;                   // first eccentricity
  double rectifying_radius = 0;   // A

  static Tm make(double a, double f);
  // (northing, easting) in metres of latitude φ and longitude difference λ (radians), without
  // scale factor and false offsets.
  std::pair<double, double> forward(double phi, double lambda) const;
};

// (latitude, longitude) in radians of a geocentric position on the ellipsoid (a, f): a fixed
// eight iterations, no convergence test.
std::pair<double, double> ecef_to_geodetic(double x, double y, double z, double a, double f);

// The numbers inside the first `tag` (for example "TOWGS84[") up to its closing bracket. Pieces
// are split at commas outside double quotes; a quoted piece is a name, never a number, and
// pieces that are not numbers are skipped. None when the tag or its closing bracket is missing.
std::optional<std::vector<double>> bracket_numbers(std::string_view text, std::string_view tag);

// A comma-separated list in which every element (trimmed of white space) is a number.
std::optional<std::vector<double>> parse_list(std::string_view text);

// One system prepared for many positions: the series, the origin's meridian arc and the shift
// in radians are computed once. Gives exactly what `Crs::to_wgs84` gives.
class Conversion {
 public:
  explicit Conversion(const Crs& crs);
  std::array<double, 2> operator()(double x, double y) const;
  bool is_transverse_mercator() const { return has_tm_; }

 private:
  std::array<double, 2> from_geodetic(double phi, double lambda) const;
  std::array<double, 2> shift_to_wgs84(double sin_phi, double cos_phi, double sin_lambda, double cos_lambda) const;

  bool has_tm_ = false;
  bool wgs84_target_ = false;  // WGS84 ellipsoid and no shift: no datum step at all
  TmParams params_;
  Tm tm_;
  double m0_ = 0;     // northing of the origin latitude on the central meridian
  double a_ = 0;
  double e2_ = 0;     // first eccentricity squared of the system's ellipsoid
  double sin_lon0_ = 0, cos_lon0_ = 1;
  double dx_ = 0, dy_ = 0, dz_ = 0, rx_ = 0, ry_ = 0, rz_ = 0, scale_ = 1;
};

}  // namespace olvix::crs
