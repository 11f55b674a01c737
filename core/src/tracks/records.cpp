#include "olvix/core/tracks/records.hpp"

#include <fmt/format.h>

#include "record_texts.hpp"
#include "tracks/positions.hpp"

namespace olvix::tracks {

const char* datum_text(DatumName datum) {
  switch (datum) {
    case DatumName::sk95: return "sk95";
    case DatumName::gsk2011: return "gsk2011";
    default: return "sk42";
  }
}

TrackError TrackError::io(std::string_view system_error) {
  return TrackError{Kind::io, fmt::format(fmt::runtime(texts::track_unreadable), system_error)};
}
TrackError TrackError::invalid(std::string message) { return TrackError{Kind::invalid, std::move(message)}; }
TrackError TrackError::need_crs(std::string message) { return TrackError{Kind::need_crs, std::move(message)}; }

namespace detail {
TrackError too_many_positions() { return TrackError::invalid(std::string(texts::track_too_many_positions)); }
}  // namespace detail

namespace {

void write_position(json::Writer& w, const Position& p) {
  w.begin_array();
  w.number(p[0]);
  w.number(p[1]);
  w.end_array();
}

json::Status read_position(const json::Value& v, Position& out) {
  if (!v.is_array()) return std::unexpected(json::type_error(v, "a position [lon, lat]"));
  if (v.size() != 2) return std::unexpected("invalid length " + std::to_string(v.size()) + ", expected 2 numbers");
  OLVIX_TRY_READ(json::read(v[0], out[0]));
  OLVIX_TRY_READ(json::read(v[1], out[1]));
  return {};
}

json::Status read_positions(const json::Value& v, std::vector<Position>& out) {
  if (!v.is_array()) return std::unexpected(json::type_error(v, "a sequence"));
  std::vector<Position> list;
  list.reserve(v.size());
  for (const auto& element : v) {
    Position p{};
    OLVIX_TRY_READ(read_position(element, p));
    list.push_back(p);
  }
  out = std::move(list);
  return {};
}

}  // namespace

void write(json::Writer& w, const Track& track) {
  w.begin_object();
  w.member("id", track.id);
  w.member("name", track.name);
  w.member("source", track.source);
  w.key("lines");
  w.begin_array();
  for (const auto& line : track.lines) {
    w.begin_array();
    for (const auto& p : line) write_position(w, p);
    w.end_array();
  }
  w.end_array();
  w.key("points");
  w.begin_array();
  for (const auto& p : track.points) write_position(w, p);
  w.end_array();
  w.end_object();
}

json::Status read(const json::Value& v, Track& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct Track"));
  Track t;
  OLVIX_TRY_READ(json::required(v, "id", t.id));
  OLVIX_TRY_READ(json::required(v, "name", t.name));
  OLVIX_TRY_READ(json::required(v, "source", t.source));
  const json::Value* lines = json::find(v, "lines");
  if (!lines) return std::unexpected(std::string("missing field `lines`"));
  if (!lines->is_array()) return std::unexpected(json::type_error(*lines, "a sequence"));
  t.lines.reserve(lines->size());
  for (const auto& line : *lines) {
    Polyline polyline;
    OLVIX_TRY_READ(read_positions(line, polyline));
    t.lines.push_back(std::move(polyline));
  }
  const json::Value* points = json::find(v, "points");
  if (!points) return std::unexpected(std::string("missing field `points`"));
  OLVIX_TRY_READ(read_positions(*points, t.points));
  out = std::move(t);
  return {};
}

json::Status read(const json::Value& v, DatumName& out) {
  std::string name;
  OLVIX_TRY_READ(json::read(v, name));
  if (name == "sk42") out = DatumName::sk42;
  else if (name == "sk95") out = DatumName::sk95;
  else if (name == "gsk2011") out = DatumName::gsk2011;
  else return std::unexpected("unknown variant `" + name + "`, expected one of `sk42`, `sk95`, `gsk2011`");
  return {};
}

json::Status read(const json::Value& v, CrsChoice& out) {
  OLVIX_TRY_READ(json::expect_object(v, "internally tagged enum CrsChoice"));
  std::string kind;
  OLVIX_TRY_READ(json::required(v, "kind", kind));
  if (kind == "auto") {
    out = crs_choice::Auto{};
  } else if (kind == "wgs84") {
    out = crs_choice::Wgs84{};
  } else if (kind == "gauss_kruger") {
    crs_choice::GaussKruger gk;
    const json::Value* datum = json::find(v, "datum");
    if (!datum) return std::unexpected(std::string("missing field `datum`"));
    OLVIX_TRY_READ(read(*datum, gk.datum));
    OLVIX_TRY_READ(json::optional(v, "zone", gk.zone));
    out = gk;
  } else if (kind == "proj") {
    crs_choice::Proj proj;
    OLVIX_TRY_READ(json::required(v, "definition", proj.definition));
    out = std::move(proj);
  } else {
    return std::unexpected("unknown variant `" + kind + "`, expected one of `auto`, `wgs84`, `gauss_kruger`, `proj`");
  }
  return {};
}

json::Status read(const json::Value& v, TrackOptions& out) {
  OLVIX_TRY_READ(json::expect_object(v, "struct TrackOptions"));
  TrackOptions o;
  const json::Value* crs = json::find(v, "crs");
  if (!crs) return std::unexpected(std::string("missing field `crs`"));
  OLVIX_TRY_READ(read(*crs, o.crs));
  OLVIX_TRY_READ(json::optional(v, "swap_axes", o.swap_axes));
  out = std::move(o);
  return {};
}

}  // namespace olvix::tracks
