// records.hpp: pipeline routes, the options a route file is read with, and the reader's error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "olvix/core/json.hpp"

namespace olvix::tracks {

// [longitude, latitude] in WGS84 degrees.
using Position = std::array<double, 2>;
using Polyline = std::vector<Position>;

struct Track {
  std::string id;      // "t…" once stored; empty for a route just read from a file
  std::string name;    // file stem
  std::string source;  // file name with extension
  std::vector<Polyline> lines;
  std::vector<Position> points;
};

enum class DatumName : std::uint8_t { sk42, sk95, gsk2011 };
const char* datum_text(DatumName datum);

namespace crs_choice {
struct Auto {};
struct Wgs84 {};
struct GaussKruger {
  std::optional<std::uint32_t> zone;  // none: from the file's first easting
  DatumName datum = DatumName::sk42;
};
struct Proj {
  std::string definition;
};
}  // namespace crs_choice
using CrsChoice = std::variant<crs_choice::Auto, crs_choice::Wgs84, crs_choice::GaussKruger, crs_choice::Proj>;

struct TrackOptions {
  CrsChoice crs;
  bool swap_axes = false;  // the file's first coordinate is the northing
};

// The route reader's refusal; `text` is what the user sees.
struct TrackError {
  enum class Kind : std::uint8_t { io, invalid, need_crs };
  Kind kind = Kind::invalid;
  std::string text;

  static TrackError io(std::string_view system_error);  // "Файл не читается: {}"
  static TrackError invalid(std::string message);
  static TrackError need_crs(std::string message);
};

void write(json::Writer& w, const Track& track);
json::Status read(const json::Value& v, Track& out);
json::Status read(const json::Value& v, DatumName& out);
json::Status read(const json::Value& v, CrsChoice& out);
json::Status read(const json::Value& v, TrackOptions& out);

// `CrsChoice` is a variant of types in `crs_choice`, so that is where argument-dependent lookup looks.
namespace crs_choice {
using tracks::read;
}  // namespace crs_choice

}  // namespace olvix::tracks
