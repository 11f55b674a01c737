#include "olvix/core/tracks/geojson.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace olvix::tracks::geojson {
namespace {

bool read_position(const json::Value& v, Position& out) {
  if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) return false;
  out = {v[0].get<double>(), v[1].get<double>()};
  return true;
}

Polyline positions_of(const json::Value& v) {
  Polyline line;
  if (!v.is_array()) return line;
  Position p{};
  for (const auto& element : v)
    if (read_position(element, p)) line.push_back(p);
  return line;
}

const json::Value* member(const json::Value& v, std::string_view name) {
  return v.is_object() ? json::find(v, name) : nullptr;
}

// `depth` guards against a value built elsewhere that nests deeper than a parsed text can.
void walk_at(const json::Value& value, Raw& raw, std::size_t depth) {
  if (depth > max_depth) return;
  const json::Value* type = member(value, "type");
  if (!type || !type->is_string()) return;
  const std::string& name = type->get_ref<const std::string&>();
  const json::Value* coordinates = member(value, "coordinates");
  auto each = [&](const json::Value* list, auto&& fn) {
    if (list && list->is_array())
      for (const auto& element : *list) fn(element);
  };
  if (name == "Feature") {
    if (const json::Value* geometry = member(value, "geometry")) walk_at(*geometry, raw, depth + 1);
  } else if (name == "FeatureCollection") {
    each(member(value, "features"), [&](const json::Value& v) { walk_at(v, raw, depth + 1); });
  } else if (name == "GeometryCollection") {
    each(member(value, "geometries"), [&](const json::Value& v) { walk_at(v, raw, depth + 1); });
  } else if (name == "Point") {
    Position p{};
    if (coordinates && read_position(*coordinates, p)) raw.points.push_back(p);
  } else if (name == "MultiPoint") {
    if (coordinates) {
      Polyline points = positions_of(*coordinates);
      raw.points.insert(raw.points.end(), points.begin(), points.end());
    }
  } else if (name == "LineString") {
    if (coordinates) raw.lines.push_back(positions_of(*coordinates));
  } else if (name == "MultiLineString" || name == "Polygon") {
    each(coordinates, [&](const json::Value& ring) { raw.lines.push_back(positions_of(ring)); });
  } else if (name == "MultiPolygon") {
    each(coordinates, [&](const json::Value& polygon) {
      if (!polygon.is_array()) return;
      for (const auto& ring : polygon) raw.lines.push_back(positions_of(ring));
    });
  }
}

}  // namespace

void walk(const json::Value& value, Raw& raw) { walk_at(value, raw, 0); }

std::expected<Raw, TrackError> parse(std::string_view text) {
  auto value = json::parse(text, json::ParseLimits{.max_depth = max_depth, .allow_duplicate_keys = true});
  if (!value) return std::unexpected(TrackError::invalid(fmt::format("GeoJSON не разобрать: {}", value.error())));
  Raw raw;
  walk(*value, raw);
  std::erase_if(raw.lines, [](const Polyline& line) { return line.size() < 2; });
  return raw;
}

}  // namespace olvix::tracks::geojson
