#include "olvix/core/tracks/read.hpp"

#include <cerrno>
#include <cmath>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "olvix/core/crs.hpp"
#include "olvix/core/file.hpp"
#include "olvix/core/text.hpp"
#include "olvix/core/tracks/dxf.hpp"
#include "olvix/core/tracks/gauss_kruger.hpp"
#include "olvix/core/tracks/geojson.hpp"
#include "olvix/core/tracks/kml.hpp"
#include "olvix/core/tracks/kmz.hpp"
#include "olvix/core/tracks/raw.hpp"
#include "olvix/core/tracks/shp.hpp"

namespace olvix::tracks {
namespace {

TrackError system_error(int code) { return TrackError::io(std::system_category().message(code)); }

TrackError too_large() { return TrackError::io(fmt::format("файл больше {} МиБ", max_file_bytes >> 20)); }

// The whole file, refused beyond the cap whatever its size claims (it may still be growing).
std::expected<std::string, TrackError> read_file(const std::filesystem::path& path) {
  auto bytes = file::read_whole(path, max_file_bytes);
  if (!bytes && bytes.error() == std::errc::file_too_large) return std::unexpected(too_large());
  if (!bytes) return std::unexpected(system_error(bytes.error().value()));
  return std::move(*bytes);
}

std::expected<std::string, TrackError> read_utf8(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return bytes;
  if (!text::is_valid_utf8(*bytes)) return std::unexpected(TrackError::io("текст не в кодировке UTF-8"));
  return bytes;
}

// Bytes as UTF-8 text, invalid sequences replaced; a valid text (the usual case) is taken over
// as it is, so that a large file is never held twice.
std::string decoded(std::string bytes) {
  if (text::is_valid_utf8(bytes)) return bytes;
  return text::lossy_utf8(bytes);
}

struct FileName {
  std::string whole;      // the name's bytes, empty when the path has none
  std::string extension;  // lower-cased ASCII, empty when there is none
  std::size_t stem_size = 0;
};

FileName file_name_of(const std::filesystem::path& path) {
  FileName out;
  std::string name = text::last_component(path).native();
  out.whole = name;
  out.stem_size = name.size();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return out;
  std::string extension = name.substr(dot + 1);
  out.stem_size = dot;
  if (!text::is_valid_utf8(extension)) return out;
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  out.extension = extension;
  return out;
}

bool is_transverse_mercator(const crs::Crs& system) { return system.tm.has_value(); }

std::expected<Track, TrackError> read_unguarded(const std::filesystem::path& path, const TrackOptions& options) {
  const FileName file = file_name_of(path);
  const std::string& ext = file.extension;

  Raw raw;
  std::optional<crs::Crs> own;
  if (ext == "kml" || ext == "dxf") {
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string text = decoded(std::move(*bytes));
    auto got = ext == "kml" ? kml(text) : dxf(text);
    if (!got) return std::unexpected(got.error());
    raw = std::move(*got);
    if (ext == "kml") own = crs::wgs84();
  } else if (ext == "kmz") {
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto document = kmz_kml(*bytes, max_file_bytes);
    if (!document) return std::unexpected(document.error());
    auto got = kml(*document);
    if (!got) return std::unexpected(got.error());
    raw = std::move(*got);
    own = crs::wgs84();
  } else if (ext == "json" || ext == "geojson") {
    auto text = read_utf8(path);
    if (!text) return std::unexpected(text.error());
    auto got = geojson::parse(*text);
    if (!got) return std::unexpected(got.error());
    raw = std::move(*got);
    own = crs::wgs84();
  } else if (ext == "shp") {
    std::filesystem::path sidecar = path;
    sidecar.replace_filename(file.whole.substr(0, file.stem_size) + ".prj");
    std::error_code ec;
    if (std::filesystem::exists(sidecar, ec)) {
      auto wkt = read_utf8(sidecar);
      if (!wkt) return std::unexpected(wkt.error());
      auto system = crs::Crs::from_wkt(*wkt);
      if (!system) return std::unexpected(TrackError::invalid(fmt::format("Файл .prj: {}", system.error().display())));
      own = *system;
    }
    auto bytes = read_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    auto got = shp(*bytes);
    if (!got) return std::unexpected(got.error());
    raw = std::move(*got);
  } else {
    return std::unexpected(TrackError::invalid(
        fmt::format("Формат «.{}» не поддерживается: подойдут KML, KMZ, GeoJSON, SHP и DXF.", ext)));
  }

  if (raw.lines.empty() && raw.points.empty())
    return std::unexpected(TrackError::invalid("В файле нет ни линий, ни точек."));

  const std::string source = text::lossy_utf8(file.whole);
  crs::Crs system;
  if (std::holds_alternative<crs_choice::Auto>(options.crs)) {
    if (!own)
      return std::unexpected(
          TrackError::need_crs(fmt::format("В файле «{}» нет сведений о системе координат — укажите её.", source)));
    system = *own;
  } else if (std::holds_alternative<crs_choice::Wgs84>(options.crs)) {
    system = crs::wgs84();
  } else if (const auto* gk = std::get_if<crs_choice::GaussKruger>(&options.crs)) {
    std::optional<std::uint32_t> zone = gk->zone;
    if (!zone) {
      const Position* first = nullptr;
      for (const Polyline& line : raw.lines)
        if (!line.empty()) {
          first = &line.front();
          break;
        }
      if (!first && !raw.points.empty()) first = &raw.points.front();
      if (first) zone = zone_of_easting(options.swap_axes ? (*first)[1] : (*first)[0]);
      if (!zone) return std::unexpected(TrackError::invalid("Номер зоны по координатам не определить — укажите его."));
    }
    system = gauss_kruger(*zone, gk->datum);
  } else {
    const auto& proj = std::get<crs_choice::Proj>(options.crs);
    auto parsed = crs::Crs::from_proj(proj.definition);
    if (!parsed) return std::unexpected(TrackError::invalid(parsed.error().display()));
    system = *parsed;
  }

  const crs::Conversion convert(system);
  const bool wrap = is_transverse_mercator(system);
  bool on_earth = true;
  auto convert_position = [&](Position& p) {
    auto [x, y] = options.swap_axes ? std::pair{p[1], p[0]} : std::pair{p[0], p[1]};
    auto [lon, lat] = convert(x, y);
    // A zone east of the antimeridian (Chukotka's 31 and 32, central meridians 183° and
    // 189°) gives longitudes above 180 that are the same places as below −180.
    if (wrap && std::isfinite(lon) && (lon > 180 || lon < -180)) lon = std::remainder(lon, 360.0);
    if (!(std::isfinite(lon) && std::isfinite(lat) && lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90))
      on_earth = false;
    p = {lon, lat};
  };
  for (Polyline& line : raw.lines)
    for (Position& p : line) convert_position(p);
  for (Position& p : raw.points) convert_position(p);
  if (!on_earth)
    return std::unexpected(TrackError::invalid(
        "После перевода координаты вышли за пределы Земли — похоже, система координат указана неверно."));

  Track track;
  track.name = text::lossy_utf8(std::string_view(file.whole).substr(0, file.stem_size));
  track.source = source;
  track.lines = std::move(raw.lines);
  track.points = std::move(raw.points);
  return track;
}

}  // namespace

std::expected<Track, TrackError> read_route(const std::filesystem::path& path, const TrackOptions& options) {
  // A route file is read whole and its positions held at once: memory running out refuses the
  // file as unreadable instead of ending the process.
  try {
    return read_unguarded(path, options);
  } catch (const std::bad_alloc&) {
    return std::unexpected(system_error(ENOMEM));
  }
}

}  // namespace olvix::tracks
