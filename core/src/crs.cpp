#include "olvix/core/crs.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "olvix/core/text.hpp"
#include "tracks/number.hpp"

namespace olvix::crs {
namespace {

using tracks::detail::parse_number;

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180;
constexpr double arc_second = pi / 180 / 3600;
constexpr double wgs84_a = 6378137;
constexpr double wgs84_f = 1 / 298.257223563;

struct Ellipsoid {
  std::string_view name;
  double a;
  double rf;
};
constexpr Ellipsoid known_ellipsoids[] = {
    {"WGS84", 6378137, 298.257223563},
    {"GRS80", 6378137, 298.257222101},
    {"krass", 6378245, 298.3},
    {"GSK2011", 6378136.5, 298.2564151},
};

// Shifts chosen for a WKT text that names a Russian datum but carries no TOWGS84 clause.
constexpr Shift sk42_shift = {23.57, -140.95, -79.8, 0, -0.35, -0.79, -0.22};
constexpr Shift sk95_shift = {24.47, -130.89, -81.56, 0, 0, -0.13, -0.22};

CrsError refuse(std::string text) { return CrsError{std::move(text)}; }

// Held rotations are the negated written ones (coordinate frame against position vector).
Shift shift_from_list(const std::vector<double>& list) {
  Shift s{};
  for (std::size_t i = 0; i < s.size() && i < list.size(); ++i) s[i] = list[i];
  for (std::size_t i = 3; i < 6; ++i) s[i] = -s[i];
  return s;
}

bool is_wgs84_ellipsoid_without_shift(double a, double f, const Shift& shift) {
  for (double v : shift)
    if (v != 0) return false;
  return a == wgs84_a && f == wgs84_f;
}

// Splits at Unicode white space; invalid bytes are kept inside tokens.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0, start = std::string_view::npos;
  while (pos < s.size()) {
    std::size_t here = pos;
    char32_t c = text::next_code_point(s, pos);
    if (pos <= here) pos = here + 1;  // never stall on a broken sequence
    if (text::is_white_space(c)) {
      if (start != std::string_view::npos) tokens.push_back(s.substr(start, here - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = here;
    }
  }
  if (start != std::string_view::npos) tokens.push_back(s.substr(start));
  return tokens;
}

struct ProjKeys {
  std::vector<std::pair<std::string_view, std::string_view>> items;
  // The later of repeated keys counts.
  const std::string_view* find(std::string_view key) const {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->first == key) return &it->second;
    return nullptr;
  }
};

std::expected<double, CrsError> proj_number(std::string_view key, std::string_view value) {
  if (auto v = parse_number(value)) return *v;
  return std::unexpected(refuse(fmt::format("+{}={}", key, value)));
}

std::expected<double, CrsError> proj_number_or(const ProjKeys& keys, std::string_view key, double fallback) {
  const std::string_view* value = keys.find(key);
  if (!value) return fallback;
  return proj_number(key, *value);
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Pieces of a bracketed clause starting right after its opening bracket, split at commas
// outside double quotes, up to the closing bracket outside quotes (a nested opening bracket
// does not count: the first closing one ends the clause). None without a closing bracket.
std::optional<std::vector<double>> numbers_from(std::string_view text, std::size_t begin) {
  std::vector<double> numbers;
  bool quoted = false;
  std::size_t piece = begin;
  auto take = [&](std::size_t end) {
    std::string_view p = text::trim(text.substr(piece, end - piece));
    if (p.starts_with('"')) return;  // a quoted piece is a name: "Krassovsky, 1942" or "7024"
    while (p.ends_with('"')) p.remove_suffix(1);
    if (auto v = parse_number(p)) numbers.push_back(*v);
  };
  for (std::size_t i = begin; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == ',') {
      take(i);
      piece = i + 1;
    } else if (c == ']') {
      take(i);
      return numbers;
    }
  }
  return std::nullopt;
}

// One projection parameter of a WKT text by its name, or none.
std::optional<double> wkt_parameter(std::string_view upper, std::string_view name) {
  std::string needle = fmt::format("PARAMETER[\"{}\",", name);
  std::size_t at = upper.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t begin = at + needle.size();
  std::size_t end = upper.find_first_of("],", begin);
  if (end == std::string_view::npos) return std::nullopt;
  return parse_number(text::trim(upper.substr(begin, end - begin)));
}

// A clause of a WKT text: its keyword, the bracket depth it stands at and where its content
// starts. Brackets inside quoted names are not clauses.
struct Clause {
  std::string_view keyword;
  int depth;
  std::size_t content;
};

std::vector<Clause> wkt_clauses(std::string_view upper) {
  std::vector<Clause> clauses;
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    char c = upper[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '[' || c == '(') {
      std::size_t start = i;
      while (start > 0) {
        char k = upper[start - 1];
        if (!((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == '_')) break;
        --start;
      }
      clauses.push_back({upper.substr(start, i - start), depth, i + 1});
      ++depth;
    } else if (c == ']' || c == ')') {
      --depth;
    }
  }
  return clauses;
}

// The first number of a clause among its own pieces, those before any nested clause or its
// closing bracket: UNIT["metre",1,AUTHORITY[…]] gives 1. Stopping at the next bracket keeps
// the scans of all clauses apart, so a text of nested clauses costs one pass, not one per clause.
std::optional<double> first_own_number(std::string_view text, std::size_t begin) {
  bool quoted = false;
  std::size_t piece = begin;
  for (std::size_t i = begin; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ']';
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && i < text.size()) {
      continue;
    } else if (c == ',' || c == '[' || c == ']' || c == '(' || c == ')') {
      std::string_view p = text::trim(text.substr(piece, i - piece));
      if (!p.starts_with('"'))
        if (auto v = parse_number(p)) return v;
      if (c != ',') return std::nullopt;
      piece = i + 1;
    }
  }
  return std::nullopt;
}

// The positions of a `.prj` are only usable in metres from Greenwich: the reader does not
// scale eastings or shift meridians, so anything else would land kilometres off.
std::expected<void, CrsError> check_wkt_units(std::string_view upper, bool projected) {
  for (const Clause& clause : wkt_clauses(upper)) {
    bool linear = clause.keyword == "LENGTHUNIT" || (projected && clause.keyword == "UNIT" && clause.depth == 1);
    bool meridian = clause.keyword == "PRIMEM" || clause.keyword == "PRIMEMERIDIAN";
    if (!linear && !meridian) continue;
    auto number = first_own_number(upper, clause.content);
    if (!number) continue;
    double first = *number;
    if (linear && !(std::fabs(first - 1) <= 1e-12)) return std::unexpected(refuse("в .prj единица длины не метр"));
    if (meridian && first != 0) return std::unexpected(refuse("в .prj начальный меридиан не Гринвич"));
  }
  return {};
}

// Σ c_j sin(2jζ) for complex ζ = ξ + iη by Clenshaw's recurrence, given sin ξ, cos ξ, sinh η
// and cosh η: the double angles follow from them, so the sum needs no trigonometry of its own.
inline void krueger_sum(const std::array<double, 6>& c, double s1, double c1, double sh1, double ch1, double& re,
                        double& im) {
  const double s2 = 2 * s1 * c1, c2 = (c1 - s1) * (c1 + s1);
  const double sh2 = 2 * sh1 * ch1, ch2 = 1 + 2 * sh1 * sh1;
  // 2 cos(2ζ) and sin(2ζ)
  double ar = 2 * c2 * ch2, ai = -2 * s2 * sh2;
  double sr = s2 * ch2, si = c2 * sh2;
  double y1r = 0, y1i = 0, y2r = 0, y2i = 0;
  for (int j = 5; j >= 0; --j) {
    double yr = ar * y1r - ai * y1i - y2r + c[static_cast<std::size_t>(j)];
    double yi = ar * y1i + ai * y1r - y2i;
    y2r = y1r;
    y2i = y1i;
    y1r = yr;
    y1i = yi;
  }
  re = y1r * sr - y1i * si;
  im = y1r * si + y1i * sr;
}

// Below this size an angle's sine and cosine (and its hyperbolic ones) are their Taylor series
// through the sixth or seventh power, within a unit in the last place: the neglected terms are
// below 1e-19 of the sum.
constexpr double small_angle = 1.0 / 64;

// The series' correction to ξ' and η' stays far below `small_angle` inside any usable zone, so
// sin ξ and cos ξ come from those of ξ' by the difference formula, and sinh η likewise.
inline double sin_small(double d) {
  const double d2 = d * d;
  return d - d * (d2 * (1.0 / 6 - d2 * (1.0 / 120 - d2 / 5040)));
}
inline double cos_small(double d) {
  const double d2 = d * d;
  return 1 - d2 * (0.5 - d2 * (1.0 / 24 - d2 / 720));
}
inline double sinh_small(double d) {
  const double d2 = d * d;
  return d + d * (d2 * (1.0 / 6 + d2 * (1.0 / 120 + d2 / 5040)));
}
inline double cosh_small(double d) {
  const double d2 = d * d;
  return 1 + d2 * (0.5 + d2 * (1.0 / 24 + d2 / 720));
}

// Up to this eccentricity σ = sinh(e · atanh z), |z| < e, is taken from the Taylor series of
// atanh (to z¹⁷) and of sinh (to the seventh power): every neglected term is below 1e-17 of the
// sum, and no logarithm or exponential is needed. All Earth ellipsoids have e ≈ 0.082.
constexpr double series_max_e = 0.1;

inline double sigma_series(double e, double z) {
  const double z2 = z * z;
  double p = 1.0 / 17;
  p = p * z2 + 1.0 / 15;
  p = p * z2 + 1.0 / 13;
  p = p * z2 + 1.0 / 11;
  p = p * z2 + 1.0 / 9;
  p = p * z2 + 1.0 / 7;
  p = p * z2 + 1.0 / 5;
  p = p * z2 + 1.0 / 3;
  const double y = e * (z + z * (z2 * p));
  return sinh_small(y);
}

}  // namespace

std::string CrsError::display() const { return fmt::format("Система координат не распознана: {}", text); }

Crs wgs84() { return Crs{}; }

std::optional<std::vector<double>> bracket_numbers(std::string_view text, std::string_view tag) {
  std::size_t at = text.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  return numbers_from(text, at + tag.size());
}

std::optional<std::vector<double>> parse_list(std::string_view text) {
  std::vector<double> list;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    auto v = parse_number(text::trim(piece));
    if (!v) return std::nullopt;
    list.push_back(*v);
    if (comma == std::string_view::npos) return list;
    start = comma + 1;
  }
}

std::expected<Crs, CrsError> Crs::from_proj(std::string_view definition) {
  ProjKeys keys;
  for (std::string_view token : split_white_space(definition)) {
    while (token.starts_with('+')) token.remove_prefix(1);
    std::size_t eq = token.find('=');
    if (eq == std::string_view::npos) keys.items.emplace_back(token, std::string_view{});
    else keys.items.emplace_back(token.substr(0, eq), token.substr(eq + 1));
  }

  Crs crs;
  // Ellipsoid.
  if (const auto* ellps = keys.find("ellps")) {
    const Ellipsoid* found = nullptr;
    for (const Ellipsoid& e : known_ellipsoids)
      if (e.name == *ellps) found = &e;
    if (!found) return std::unexpected(refuse(fmt::format("эллипсоид {}", *ellps)));
    crs.a = found->a;
    crs.f = 1 / found->rf;
  } else if (const auto* a = keys.find("a")) {
    auto a_value = proj_number("a", *a);
    if (!a_value) return std::unexpected(a_value.error());
    crs.a = *a_value;
    if (const auto* rf = keys.find("rf")) {
      auto rf_value = proj_number("rf", *rf);
      if (!rf_value) return std::unexpected(rf_value.error());
      crs.f = 1 / *rf_value;
    } else if (const auto* b = keys.find("b")) {
      // A definition may give the ellipsoid by its two axes; taking it for a sphere would move
      // every position by up to 20 km.
      auto b_value = proj_number("b", *b);
      if (!b_value) return std::unexpected(b_value.error());
      crs.f = (crs.a - *b_value) / crs.a;
    } else if (const auto* f = keys.find("f")) {
      // The flattening, its square-eccentricity or its eccentricity are other spellings of
      // the same shape; a sphere in their place would be kilometres off as well.
      auto f_value = proj_number("f", *f);
      if (!f_value) return std::unexpected(f_value.error());
      crs.f = *f_value;
    } else if (const auto* es = keys.find("es")) {
      auto es_value = proj_number("es", *es);
      if (!es_value) return std::unexpected(es_value.error());
      crs.f = 1 - std::sqrt(1 - *es_value);
    } else if (const auto* e = keys.find("e")) {
      auto e_value = proj_number("e", *e);
      if (!e_value) return std::unexpected(e_value.error());
      crs.f = 1 - std::sqrt(1 - *e_value * *e_value);
    } else {
      crs.f = 0;
    }
  } else if (const auto* r = keys.find("R")) {
    // A sphere of the given radius; the default WGS84 ellipsoid in its place would be wrong.
    auto r_value = proj_number("R", *r);
    if (!r_value) return std::unexpected(r_value.error());
    crs.a = *r_value;
    crs.f = 0;
  }

  // Shift.
  if (const auto* towgs84 = keys.find("towgs84")) {
    auto list = parse_list(*towgs84);
    if (!list) return std::unexpected(refuse(fmt::format("+towgs84={}", *towgs84)));
    crs.towgs84 = shift_from_list(*list);
  }

  // Projection.
  const auto* proj = keys.find("proj");
  if (!proj) return std::unexpected(refuse("нет +proj"));
  if (*proj == "tmerc" || *proj == "etmerc") {
    TmParams tm;
    auto lat_0 = proj_number_or(keys, "lat_0", 0);
    if (!lat_0) return std::unexpected(lat_0.error());
    auto lon_0 = proj_number_or(keys, "lon_0", 0);
    if (!lon_0) return std::unexpected(lon_0.error());
    std::expected<double, CrsError> k_0 = keys.find("k_0") ? proj_number_or(keys, "k_0", 1) : proj_number_or(keys, "k", 1);
    if (!k_0) return std::unexpected(k_0.error());
    auto x_0 = proj_number_or(keys, "x_0", 0);
    if (!x_0) return std::unexpected(x_0.error());
    auto y_0 = proj_number_or(keys, "y_0", 0);
    if (!y_0) return std::unexpected(y_0.error());
    tm = TmParams{*lat_0, *lon_0, *k_0, *x_0, *y_0};
    crs.tm = tm;
  } else if (*proj != "longlat" && *proj != "latlong") {
    return std::unexpected(refuse(
        fmt::format("проекция {} — поддерживаются только поперечная Меркатора и широта-долгота", *proj)));
  }

  // Keys that change what the numbers mean. Ignoring them would give plausible positions
  // kilometres off, so a definition we cannot honour is refused.
  if (const auto* units = keys.find("units"); units && *units != "m")
    return std::unexpected(refuse(fmt::format("+units={} — поддерживаются только метры", *units)));
  if (const auto* to_meter = keys.find("to_meter"); to_meter && parse_number(*to_meter) != 1.0)
    return std::unexpected(refuse(fmt::format("+to_meter={} — поддерживаются только метры", *to_meter)));
  if (const auto* pm = keys.find("pm"); pm && *pm != "greenwich" && parse_number(*pm) != 0.0)
    return std::unexpected(refuse(fmt::format("+pm={} — поддерживается только Гринвич", *pm)));
  if (const auto* axis = keys.find("axis"); axis && *axis != "enu")
    return std::unexpected(refuse(fmt::format("+axis={} — поддерживается только порядок осей enu", *axis)));
  return crs;
}

std::expected<Crs, CrsError> Crs::from_wkt(std::string_view wkt) {
  const std::string upper = ascii_upper(wkt);
  Crs crs;

  auto ellipsoid = bracket_numbers(upper, "SPHEROID[");
  if (!ellipsoid) ellipsoid = bracket_numbers(upper, "ELLIPSOID[");
  if (!ellipsoid || ellipsoid->empty()) return std::unexpected(refuse("в .prj нет эллипсоида"));
  crs.a = (*ellipsoid)[0];
  crs.f = ellipsoid->size() >= 2 && (*ellipsoid)[1] > 0 ? 1 / (*ellipsoid)[1] : 0;

  auto contains = [&](std::string_view s) { return upper.find(s) != std::string::npos; };
  if (auto towgs84 = bracket_numbers(upper, "TOWGS84[")) {
    crs.towgs84 = shift_from_list(*towgs84);
  } else if (contains("PULKOVO_1995") || contains("PULKOVO 1995") || contains("SK-95") || contains("SK95")) {
    crs.towgs84 = sk95_shift;
  } else if (contains("GSK")) {
    crs.towgs84 = {};
  } else if (std::fabs(crs.a - 6378245) < 1) {
    crs.towgs84 = sk42_shift;
  }

  bool projected = upper.starts_with("PROJCS[") || upper.starts_with("PROJCRS[");
  if (projected) {
    if (!contains("TRANSVERSE_MERCATOR") && !contains("TRANSVERSE MERCATOR") && !contains("GAUSS_KRUGER") &&
        !contains("GAUSS-KRUGER"))
      return std::unexpected(refuse("проекция в .prj не поперечная Меркатора"));
    auto parameter = [&](std::string_view first, std::string_view second, double fallback) {
      if (auto v = wkt_parameter(upper, first)) return *v;
      if (auto v = wkt_parameter(upper, second)) return *v;
      return fallback;
    };
    TmParams tm;
    tm.lat_0 = parameter("LATITUDE_OF_ORIGIN", "LATITUDE OF NATURAL ORIGIN", 0);
    tm.lon_0 = parameter("CENTRAL_MERIDIAN", "LONGITUDE OF NATURAL ORIGIN", 0);
    tm.k_0 = parameter("SCALE_FACTOR", "SCALE FACTOR AT NATURAL ORIGIN", 1);
    tm.x_0 = parameter("FALSE_EASTING", "FALSE EASTING", 0);
    tm.y_0 = parameter("FALSE_NORTHING", "FALSE NORTHING", 0);
    crs.tm = tm;
  }
  if (auto units = check_wkt_units(upper, projected); !units) return std::unexpected(units.error());
  return crs;
}

Tm Tm::make(double a, double f) {
  Tm tm;
  const double n = f / (2 - f);
  const double n2 = n * n, n3 = n2 * n, n4 = n3 * n, n5 = n4 * n, n6 = n5 * n;
  tm.e = std::sqrt((2 - f) * f);
  tm.rectifying_radius = a / (1 + n) * (1 + n2 / 4 + n4 / 64 + n6 / 256);
  // Krüger's series as published by Karney (2011), eqs. 35 and 36.
  tm.alpha = {
      n / 2 - 2 * n2 / 3 + 5 * n3 / 16 + 41 * n4 / 180 - 127 * n5 / 288 + 7891 * n6 / 37800,
      13 * n2 / 48 - 3 * n3 / 5 + 557 * n4 / 1440 + 281 * n5 / 630 - 1983433 * n6 / 1935360,
      61 * n3 / 240 - 103 * n4 / 140 + 15061 * n5 / 26880 + 167603 * n6 / 181440,
      49561 * n4 / 161280 - 179 * n5 / 168 + 6601661 * n6 / 7257600,
      34729 * n5 / 80640 - 3418889 * n6 / 1995840,
      212378941 * n6 / 319334400,
  };
  tm.beta = {
      n / 2 - 2 * n2 / 3 + 37 * n3 / 96 - n4 / 360 - 81 * n5 / 512 + 96199 * n6 / 604800,
      n2 / 48 + n3 / 15 - 437 * n4 / 1440 + 46 * n5 / 105 - 1118711 * n6 / 3870720,
      17 * n3 / 480 - 37 * n4 / 840 - 209 * n5 / 4480 + 5569 * n6 / 90720,
      4397 * n4 / 161280 - 11 * n5 / 504 - 830251 * n6 / 7257600,
      4583 * n5 / 161280 - 108847 * n6 / 3991680,
      20648693 * n6 / 638668800,
  };
  return tm;
}

std::pair<double, double> Tm::forward(double phi, double lambda) const {
  const double tau_p = std::sinh(std::atanh(std::sin(phi)) - e * std::atanh(e * std::sin(phi)));
  const double xi_p = std::atan2(tau_p, std::cos(lambda));
  const double eta_p = std::atanh(std::sin(lambda) / std::sqrt(1 + tau_p * tau_p));
  double xi = xi_p, eta = eta_p;
  for (std::size_t j = 1; j <= 6; ++j) {
    double k = 2.0 * static_cast<double>(j);
    xi += alpha[j - 1] * std::sin(k * xi_p) * std::cosh(k * eta_p);
    eta += alpha[j - 1] * std::cos(k * xi_p) * std::sinh(k * eta_p);
  }
  return {rectifying_radius * xi, rectifying_radius * eta};
}

namespace {

// Latitude and longitude (radians) of a geocentric position. The iteration is the classic
// φ ← atan2(Z, p (1 − e² N / (N + h))) with h = p / cos φ − N. As N + h = p / cos φ, its second
// argument t is p − e² N cos φ, and with sin φ and cos φ taken from (Z, t) itself this is
// t ← p − e² a t / √(t² + (1 − e²) Z²): no trigonometry inside the loop, finite at the poles.
// Once t repeats exactly, every later step would repeat it too, so stopping there gives the
// very bits of all eight steps.
inline std::pair<double, double> geodetic_of(double x, double y, double z, double a, double e2) {
  const double p = std::sqrt(x * x + y * y);
  const double lambda = std::atan2(y, x);
  const double e2a = e2 * a, z2 = (1 - e2) * z * z;
  double t = (1 - e2) * p;
  for (int i = 0; i < 8; ++i) {
    const double next = p - e2a * t / std::sqrt(t * t + z2);
    if (next == t) break;
    t = next;
  }
  return {std::atan2(z, t), lambda};
}

}  // namespace

std::pair<double, double> ecef_to_geodetic(double x, double y, double z, double a, double f) {
  return geodetic_of(x, y, z, a, (2 - f) * f);
}

Conversion::Conversion(const Crs& crs)
    : has_tm_(crs.tm.has_value()),
      wgs84_target_(is_wgs84_ellipsoid_without_shift(crs.a, crs.f, crs.towgs84)),
      params_(crs.tm.value_or(TmParams{})),
      a_(crs.a),
      e2_((2 - crs.f) * crs.f) {
  if (has_tm_) {
    tm_ = Tm::make(crs.a, crs.f);
    m0_ = tm_.forward(params_.lat_0 * deg, 0).first;
    sin_lon0_ = std::sin(params_.lon_0 * deg);
    cos_lon0_ = std::cos(params_.lon_0 * deg);
  }
  dx_ = crs.towgs84[0];
  dy_ = crs.towgs84[1];
  dz_ = crs.towgs84[2];
  rx_ = crs.towgs84[3] * arc_second;
  ry_ = crs.towgs84[4] * arc_second;
  rz_ = crs.towgs84[5] * arc_second;
  scale_ = 1 + crs.towgs84[6] * 1e-6;
}

std::array<double, 2> Conversion::from_geodetic(double phi, double lambda) const {
  return shift_to_wgs84(std::sin(phi), std::cos(phi), std::sin(lambda), std::cos(lambda));
}

std::array<double, 2> Conversion::shift_to_wgs84(double sin_phi, double cos_phi, double sin_lambda,
                                                 double cos_lambda) const {
  const double n = a_ / std::sqrt(1 - e2_ * sin_phi * sin_phi);
  const double x = n * cos_phi * cos_lambda;
  const double y = n * cos_phi * sin_lambda;
  const double z = n * (1 - e2_) * sin_phi;
  const double x2 = dx_ + scale_ * (x + rz_ * y - ry_ * z);
  const double y2 = dy_ + scale_ * (-rz_ * x + y + rx_ * z);
  const double z2 = dz_ + scale_ * (ry_ * x - rx_ * y + z);
  auto [phi2, lambda2] = geodetic_of(x2, y2, z2, wgs84_a, (2 - wgs84_f) * wgs84_f);
  return {lambda2 / deg, phi2 / deg};
}

std::array<double, 2> Conversion::operator()(double x, double y) const {
  if (!has_tm_) {
    if (wgs84_target_) return {x, y};
    return from_geodetic(y * deg, x * deg);
  }
  const double a_r = tm_.rectifying_radius;
  const double xi_p = (m0_ + (y - params_.y_0) / params_.k_0) / a_r;
  const double eta_p = ((x - params_.x_0) / params_.k_0) / a_r;
  // One sine-cosine pair and one exponential serve the series and, through the difference
  // formulas, the corrected ξ and η as well. expm1 keeps sinh η' accurate to the last place even
  // next to the central meridian, and exactly 0 on it.
  const double s1 = std::sin(xi_p), c1 = std::cos(xi_p);
  const double u = std::expm1(eta_p), inv = 1 / (1 + u);
  const double sh1 = (u + u * inv) / 2, ch1 = (1 + u + inv) / 2;
  double sum_re = 0, sum_im = 0;
  krueger_sum(tm_.beta, s1, c1, sh1, ch1, sum_re, sum_im);
  const double xi = xi_p - sum_re, eta = eta_p - sum_im;

  double sin_xi = 0, cos_xi = 0, sinh_eta = 0;
  if (std::fabs(sum_re) <= small_angle && std::fabs(sum_im) <= small_angle) {
    const double cd = cos_small(sum_re), sd = sin_small(sum_re);
    sin_xi = s1 * cd - c1 * sd;
    cos_xi = c1 * cd + s1 * sd;
    sinh_eta = sh1 * cosh_small(sum_im) - ch1 * sinh_small(sum_im);
  } else {
    sin_xi = std::sin(xi);
    cos_xi = std::cos(xi);
    sinh_eta = std::sinh(eta);
  }
  const double r = std::sqrt(cos_xi * cos_xi + sinh_eta * sinh_eta);
  const double tau_p = sin_xi / r;

  // Newton on τ = tan φ (Karney 2011, eqs. 19-21), with the divisions gathered. σ = sinh(e ·
  // atanh z) for z = e τ / √(1 + τ²) is a short series for any real ellipsoid; otherwise it is
  // (w − 1/w) / 2 with w = ((√(1 + τ²) + e τ) / (√(1 + τ²) − e τ))^(e/2).
  const double e = tm_.e, e2 = e * e, one_minus_e2 = 1 - e2;
  const bool series = e <= series_max_e;
  double tau = tau_p;
  for (int step = 0; step < 6; ++step) {
    const double root = std::sqrt(1 + tau * tau);
    double sigma = 0;
    if (series) {
      sigma = sigma_series(e, e * tau / root);
    } else {
      const double w = std::exp(e / 2 * std::log((root + e * tau) / (root - e * tau)));
      sigma = (w * w - 1) / (2 * w);
    }
    const double tau_i = tau * std::sqrt(1 + sigma * sigma) - sigma * root;
    const double d_tau =
        (tau_p - tau_i) * (1 + one_minus_e2 * tau * tau) / (std::sqrt(1 + tau_i * tau_i) * one_minus_e2 * root);
    tau += d_tau;
    if (!(std::fabs(d_tau) >= 1e-14)) break;
  }
  if (wgs84_target_) {
    const double lambda0 = std::atan2(sinh_eta, cos_xi);
    // Adding the central meridian in degrees keeps it exact on the meridian itself.
    return {params_.lon_0 + lambda0 / deg, std::atan(tau) / deg};
  }
  // φ = atan τ and λ = λ₀ + central meridian are needed only through their sines and
  // cosines, which follow from τ and from (sinh η, cos ξ) without any further trigonometry.
  const double cos_phi = 1 / std::sqrt(1 + tau * tau), sin_phi = tau * cos_phi;
  const double cos_l0 = cos_xi / r, sin_l0 = sinh_eta / r;
  const double cos_lambda = cos_lon0_ * cos_l0 - sin_lon0_ * sin_l0;
  const double sin_lambda = sin_lon0_ * cos_l0 + cos_lon0_ * sin_l0;
  return shift_to_wgs84(sin_phi, cos_phi, sin_lambda, cos_lambda);
}

std::array<double, 2> Crs::to_wgs84(double x, double y) const { return Conversion(*this)(x, y); }

}  // namespace olvix::crs
