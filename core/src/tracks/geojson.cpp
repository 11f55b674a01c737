#include "olvix/core/tracks/geojson.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "json_sax.hpp"
#include "tracks/bom.hpp"
#include "tracks/positions.hpp"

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

// ---- the one-pass reader ----
//
// The text is never built into a document: the parser's events go straight into `Raw`. What
// makes this harder than a walk is that an object's members come in any order and a repeated
// key counts with its last value, so an object's "type" may follow its "coordinates" or its
// "features". Each object that the walk would visit therefore collects, as its members arrive:
//  - the geometry of its "geometry", "features" and "geometries" members, appended to `Raw` as
//    it comes; each member's share is one contiguous range of `Raw`, and at the object's end
//    only the share of the member its final type reads is kept (moved down to where the object
//    began), the rest dropped;
//  - its "coordinates" as positions grouped by nesting depth (below), from which the final type
//    takes its points or lines at the object's end. Every type reads positions of one depth
//    only, so the groups already are the polylines it keeps and are moved, not copied.
// Only positions that some type could keep are held, so the memory is that of the result.

enum class Shape : std::uint8_t {
  none, feature, feature_collection, geometry_collection, point, multi_point, line_string, multi_line, multi_polygon
};

Shape shape_of(std::string_view name) {
  if (name == "Feature") return Shape::feature;
  if (name == "FeatureCollection") return Shape::feature_collection;
  if (name == "GeometryCollection") return Shape::geometry_collection;
  if (name == "Point") return Shape::point;
  if (name == "MultiPoint") return Shape::multi_point;
  if (name == "LineString") return Shape::line_string;
  if (name == "MultiLineString" || name == "Polygon") return Shape::multi_line;
  if (name == "MultiPolygon") return Shape::multi_polygon;
  return Shape::none;
}

// Where an object's members put geometry, and which of them its type reads.
enum class Member : std::uint8_t { other, type, geometry, features, geometries, coordinates };

Member member_of(std::string_view key) {
  if (key == "type") return Member::type;
  if (key == "geometry") return Member::geometry;
  if (key == "features") return Member::features;
  if (key == "geometries") return Member::geometries;
  if (key == "coordinates") return Member::coordinates;
  return Member::other;
}

// The part of `Raw` one member's value appended.
struct Share {
  std::size_t lines_begin = 0, lines_end = 0, points_begin = 0, points_end = 0;
};

// The positions of one "coordinates" value: an array at depth d (the value itself is depth 0)
// is a position when its first two elements are numbers. A Point reads depth 0, MultiPoint and
// LineString depth 1, MultiLineString and Polygon depth 2 grouped by their depth-1 array, and
// MultiPolygon depth 3 grouped by their depth-2 array. Groups of no position are never made:
// the polylines they would give are dropped anyway.
struct Coordinates {
  std::optional<Position> point;
  Polyline positions;                    // depth 1
  std::vector<Polyline> lines, rings;    // depth 2 and 3, one per parent array that has any
  std::uint64_t lines_owner = 0, rings_owner = 0;  // the parent array of the last group
  std::size_t held = 0;

  void clear() { *this = Coordinates{}; }
};

// An object the walk visits, while it is open.
struct Walked {
  std::size_t lines_start = 0, points_start = 0;
  Member member = Member::other;  // the member whose value is being read
  Share pending;                   // where that value's geometry begins
  std::optional<Share> geometry, features, geometries;
  bool type_known = false;         // a "type" member was met
  Shape shape = Shape::none;       // the last one's shape; none when it was no text
  bool has_coordinates = false;
  Coordinates coordinates;
};

// One open object or array of the text; small, as there is one for every position's array.
struct Frame {
  enum class Kind : std::uint8_t { ignored, walked, list, coordinates };
  Kind kind = Kind::ignored;
  // arrays inside "coordinates"
  std::uint32_t depth = 0;
  std::uint64_t id = 0;
  std::uint32_t elements = 0;
  bool first_is_number = false;
  double x = 0;
};

class Reader {
 public:
  using number_integer_t = json::Value::number_integer_t;
  using number_unsigned_t = json::Value::number_unsigned_t;
  using number_float_t = json::Value::number_float_t;
  using string_t = json::Value::string_t;
  using binary_t = json::Value::binary_t;

  explicit Reader(Raw& raw) : raw_(raw) {}

  bool null() { return scalar(); }
  bool boolean(bool) { return scalar(); }
  bool number_integer(number_integer_t v) { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) { return number(static_cast<double>(v)); }
  bool number_float(number_float_t lexed, const string_t& text) {
    const std::optional<double> v = json::detail::reread_float(lexed, text, error_);
    return v && number(*v);
  }
  bool string(string_t& s) {
    if (Walked* object = walked_parent(); object && object->member == Member::type) object->shape = shape_of(s);
    return scalar();
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    if (stack_.back().kind != Frame::Kind::walked) return true;
    Walked& object = objects_.back();
    object.member = member_of(k);
    object.pending = here();
    if (object.member == Member::type) {
      // A value other than a text leaves the type unknown: `string` sets it.
      object.type_known = true;
      object.shape = Shape::none;
    } else if (object.member == Member::coordinates) {
      // The later of two "coordinates" counts.
      held_ -= object.coordinates.held;
      object.coordinates.clear();
      object.has_coordinates = true;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    error_ = json::detail::parse_error_text(ex);
    return false;
  }

  const std::string& error() const { return error_; }
  bool too_many() const { return too_many_; }

 private:
  Share here() const { return {raw_.lines.size(), raw_.lines.size(), raw_.points.size(), raw_.points.size()}; }

  Walked* walked_parent() {
    if (stack_.empty() || stack_.back().kind != Frame::Kind::walked) return nullptr;
    return &objects_.back();
  }

  // Counts positions held, refusing once they pass the cap.
  bool hold(std::size_t n) {
    if (n > max_positions - held_) {
      too_many_ = true;
      return false;
    }
    held_ += n;
    return true;
  }

  bool scalar() {
    element(false, 0);
    end_value();
    return true;
  }

  bool number(double v) {
    if (!element(true, v)) return false;
    end_value();
    return true;
  }

  // A value that is an element of an array inside "coordinates": the array is a position
  // when its first two elements are numbers.
  bool element(bool is_number, double v) {
    if (stack_.empty() || stack_.back().kind != Frame::Kind::coordinates) return true;
    Frame& array = stack_.back();
    const std::uint32_t index = array.elements++;
    if (index == 0) {
      array.first_is_number = is_number;
      array.x = v;
    } else if (index == 1 && is_number && array.first_is_number) {
      return add_position(array, {array.x, v});
    }
    return true;
  }

  bool add_position(const Frame& array, Position p) {
    // Nothing inside "coordinates" is walked, so its owner is the innermost walked object.
    Coordinates& c = objects_.back().coordinates;
    if (!hold(1)) return false;
    ++c.held;
    switch (array.depth) {
      case 0: c.point = p; break;
      case 1: c.positions.push_back(p); break;
      case 2: {
        const std::uint64_t parent = stack_[stack_.size() - 2].id;
        if (c.lines.empty() || c.lines_owner != parent) c.lines.emplace_back();
        c.lines_owner = parent;
        c.lines.back().push_back(p);
        break;
      }
      default: {
        const std::uint64_t parent = stack_[stack_.size() - 2].id;
        if (c.rings.empty() || c.rings_owner != parent) c.rings.emplace_back();
        c.rings_owner = parent;
        c.rings.back().push_back(p);
        break;
      }
    }
    return true;
  }

  bool open(bool is_object) {
    // The same limit and message as json::parse, which counts every open object and array.
    if (stack_.size() >= max_depth) {
      error_ = "recursion limit exceeded";
      return false;
    }
    Frame frame;
    frame.kind = kind_of_new(is_object, frame);
    if (frame.kind == Frame::Kind::walked) {
      Walked& object = objects_.emplace_back();
      object.lines_start = raw_.lines.size();
      object.points_start = raw_.points.size();
    }
    if (!stack_.empty() && stack_.back().kind == Frame::Kind::coordinates) element(false, 0);
    stack_.push_back(frame);
    return true;
  }

  // What a new object or array is, by where it stands.
  Frame::Kind kind_of_new(bool is_object, Frame& frame) {
    if (stack_.empty()) return is_object ? Frame::Kind::walked : Frame::Kind::ignored;
    const Frame& parent = stack_.back();
    switch (parent.kind) {
      case Frame::Kind::walked:
        switch (objects_.back().member) {
          case Member::geometry: return is_object ? Frame::Kind::walked : Frame::Kind::ignored;
          case Member::features:
          case Member::geometries: return is_object ? Frame::Kind::ignored : Frame::Kind::list;
          case Member::coordinates:
            if (is_object) return Frame::Kind::ignored;
            frame.depth = 0;
            frame.id = ++arrays_;
            return Frame::Kind::coordinates;
          default: return Frame::Kind::ignored;
        }
      case Frame::Kind::list: return is_object ? Frame::Kind::walked : Frame::Kind::ignored;
      case Frame::Kind::coordinates:
        // Arrays deeper than a MultiPolygon's positions hold nothing any type reads.
        if (is_object || parent.depth >= 3) return Frame::Kind::ignored;
        frame.depth = parent.depth + 1;
        frame.id = ++arrays_;
        return Frame::Kind::coordinates;
      case Frame::Kind::ignored: return Frame::Kind::ignored;
    }
    return Frame::Kind::ignored;
  }

  bool close() {
    const bool walked = stack_.back().kind == Frame::Kind::walked;
    stack_.pop_back();
    if (walked) {
      finish_object(objects_.back());
      objects_.pop_back();
    }
    end_value();
    return true;
  }

  // The value of the current member of the walked object on top of the stack is complete.
  void end_value() {
    Walked* object = walked_parent();
    if (!object) return;
    Share share = object->pending;
    share.lines_end = raw_.lines.size();
    share.points_end = raw_.points.size();
    switch (object->member) {
      case Member::geometry: object->geometry = share; break;
      case Member::features: object->features = share; break;
      case Member::geometries: object->geometries = share; break;
      default: break;
    }
    object->member = Member::other;
  }

  // Keeps what the object's final type reads and drops the rest of what it appended.
  void finish_object(Walked& object) {
    const Shape shape = object.type_known ? object.shape : Shape::none;
    std::optional<Share> kept;
    if (shape == Shape::feature) kept = object.geometry;
    else if (shape == Shape::feature_collection) kept = object.features;
    else if (shape == Shape::geometry_collection) kept = object.geometries;

    // Move the kept share down to where the object began, then cut off everything after it.
    std::size_t lines_end = object.lines_start, points_end = object.points_start;
    if (kept) {
      auto lines_from = raw_.lines.begin() + static_cast<std::ptrdiff_t>(kept->lines_begin);
      auto lines_to = raw_.lines.begin() + static_cast<std::ptrdiff_t>(kept->lines_end);
      auto lines_at = raw_.lines.begin() + static_cast<std::ptrdiff_t>(object.lines_start);
      if (lines_from != lines_at) {
        for (auto it = lines_at; it != lines_from; ++it) held_ -= it->size();
        std::move(lines_from, lines_to, lines_at);
      }
      lines_end = object.lines_start + (kept->lines_end - kept->lines_begin);
      auto points_from = raw_.points.begin() + static_cast<std::ptrdiff_t>(kept->points_begin);
      auto points_to = raw_.points.begin() + static_cast<std::ptrdiff_t>(kept->points_end);
      auto points_at = raw_.points.begin() + static_cast<std::ptrdiff_t>(object.points_start);
      held_ -= static_cast<std::size_t>(points_from - points_at);
      std::copy(points_from, points_to, points_at);
      points_end = object.points_start + (kept->points_end - kept->points_begin);
      // What followed the kept share (later members) is dropped below.
      for (std::size_t k = kept->lines_end; k < raw_.lines.size(); ++k) held_ -= raw_.lines[k].size();
      held_ -= raw_.points.size() - kept->points_end;
    } else {
      for (std::size_t k = object.lines_start; k < raw_.lines.size(); ++k) held_ -= raw_.lines[k].size();
      held_ -= raw_.points.size() - object.points_start;
    }
    raw_.lines.resize(lines_end);
    raw_.points.resize(points_end);

    // The coordinates: kept by a geometry type, else dropped. Polylines of fewer than two
    // positions are dropped at once: the reader drops them at the end anyway.
    Coordinates& c = object.coordinates;
    held_ -= c.held;
    if (!object.has_coordinates) return;
    auto keep_line = [&](Polyline&& line) {
      if (line.size() < 2) return;
      held_ += line.size();
      raw_.lines.push_back(std::move(line));
    };
    switch (shape) {
      case Shape::point:
        if (c.point) {
          held_ += 1;
          raw_.points.push_back(*c.point);
        }
        break;
      case Shape::multi_point:
        held_ += c.positions.size();
        raw_.points.insert(raw_.points.end(), c.positions.begin(), c.positions.end());
        break;
      case Shape::line_string: keep_line(std::move(c.positions)); break;
      case Shape::multi_line:
        for (Polyline& line : c.lines) keep_line(std::move(line));
        break;
      case Shape::multi_polygon:
        for (Polyline& line : c.rings) keep_line(std::move(line));
        break;
      default: break;
    }
  }

  Raw& raw_;
  std::vector<Frame> stack_;
  std::vector<Walked> objects_;  // the walked objects among `stack_`, innermost last
  std::uint64_t arrays_ = 0;
  std::size_t held_ = 0;
  bool too_many_ = false;
  std::string error_;
};

}  // namespace

void walk(const json::Value& value, Raw& raw) { walk_at(value, raw, 0); }

std::expected<Raw, TrackError> parse(std::string_view text) {
  text = detail::without_bom(text);
  try {
    auto refuse = [](std::string_view reason) {
      return std::unexpected(TrackError::invalid(fmt::format("GeoJSON не разобрать: {}", reason)));
    };
    if (auto refused = json::detail::refuse_before_lexing(text)) return refuse(*refused);
    Raw raw;
    Reader reader(raw);
    bool ok = false;
    try {
      ok = json::Value::sax_parse(text.begin(), text.end(), &reader, nlohmann::detail::input_format_t::json, true);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
    if (reader.too_many()) return std::unexpected(detail::too_many_positions());
    if (!ok) return refuse(reader.error().empty() ? std::string_view("invalid JSON") : std::string_view(reader.error()));
    return raw;
  } catch (const std::bad_alloc&) {
    return std::unexpected(TrackError::io(std::system_category().message(ENOMEM)));
  }
}

}  // namespace olvix::tracks::geojson
