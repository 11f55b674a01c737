// mvt.hpp: a Mapbox Vector Tile (version 2) writer for the journeys' synthetic map region:
// points, lines and polygons in tile units with string and integer properties. Only what the
// test region needs; no clipping (callers keep their shapes near the tile).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace olvix::e2e::mvt {

using Value = std::variant<std::string, std::int64_t>;
using Point = std::pair<std::int64_t, std::int64_t>;  // tile units, y downwards

enum class Type : std::uint8_t { point = 1, line = 2, polygon = 3 };

struct Feature {
  Type type = Type::point;
  std::vector<std::vector<Point>> parts;  // one point, one line, or polygon rings (outer first)
  std::vector<std::pair<std::string, Value>> properties;
};

struct Layer {
  std::string name;
  std::vector<Feature> features;
};

constexpr std::int64_t extent = 4096;

// The encoded tile; empty layers are left out.
std::string encode(const std::vector<Layer>& layers);

}  // namespace olvix::e2e::mvt
