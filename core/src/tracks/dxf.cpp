#include "olvix/core/tracks/dxf.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <new>
#include <numbers>
#include <span>
#include <system_error>
#include <vector>

#include "olvix/core/text.hpp"
#include "tracks/bom.hpp"
#include "tracks/number.hpp"
#include "tracks/positions.hpp"

namespace olvix::tracks {
namespace {

struct Pair {
  std::int32_t code;
  std::string_view value;
};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims white space: ASCII blanks here, and only when a line starts or ends with a non-ASCII
// byte does it ask for the full Unicode rule (a DXF of a million vertices has millions of lines).
std::string_view trim_line(std::string_view line) {
  while (!line.empty() && is_ascii_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_ascii_space(line.back())) line.remove_suffix(1);
  if (!line.empty() && (static_cast<unsigned char>(line.front()) >= 0x80 || static_cast<unsigned char>(line.back()) >= 0x80))
    return text::trim(line);
  return line;
}

std::optional<std::int32_t> group_code(std::string_view s) {
  // One optional sign: from_chars takes '-' itself, so a '-' after a '+' would make two.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  if (s.empty() || s.front() == '+') return std::nullopt;
  std::int32_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The text's lines one by one: split at line feeds, a carriage return before one removed, trimmed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (done_) return false;
    const std::size_t nl = text_.find('\n', pos_);
    std::string_view raw = text_.substr(pos_, nl == std::string_view::npos ? std::string_view::npos : nl - pos_);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    line = trim_line(raw);
    if (nl == std::string_view::npos) done_ = true;
    else pos_ = nl + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// A text DXF has at least two lines and one of them is exactly "SECTION" (after trimming);
// drawings name it on their second line, so this look ahead is over at once for them.
bool is_text_dxf(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return false;
  Lines lines(text);
  std::string_view line;
  while (lines.next(line))
    if (line == "SECTION") return true;
  return false;
}

// The lines paired from the first line on; a pair with a code that is no integer is dropped,
// and so is a last line without a partner. Read one pair at a time, so that a drawing's memory
// is its text and its geometry, not a table of millions of pairs.
class Pairs {
 public:
  explicit Pairs(std::string_view text) : lines_(text) {}
  bool next(Pair& pair) {
    std::string_view code_line, value;
    while (lines_.next(code_line)) {
      if (!lines_.next(value)) return false;
      if (auto code = group_code(code_line)) {
        pair = {*code, value};
        return true;
      }
    }
    return false;
  }

 private:
  Lines lines_;
};

std::optional<double> number(std::string_view s) { return detail::parse_number(s); }

// The first code-70 value of a group as a 32-bit integer (truncated, saturated, NaN as 0); none
// or an unreadable one is 0.
std::int32_t flag_value(std::optional<std::string_view> first_70) {
  if (!first_70) return 0;
  auto v = number(*first_70);
  if (!v || std::isnan(*v)) return 0;
  if (*v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (*v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(*v);
}

bool is_closed(std::int32_t flags) { return (flags & 1) != 0; }

// A POLYLINE with bit 16 (polygon mesh) or 64 (polyface mesh) is a surface: its VERTEX records
// are mesh points and faces (a face has no position of its own), not a line.
bool is_mesh(std::int32_t flags) { return (flags & (16 | 64)) != 0; }

// The first value of each code an entity reads, kept as text until the entity's group ends.
struct FirstValues {
  std::optional<std::string_view> x1, y1, x2, y2, flags;
  void take(const Pair& p) {
    auto keep = [&](std::optional<std::string_view>& slot) {
      if (!slot) slot = p.value;
    };
    switch (p.code) {
      case 10: keep(x1); break;
      case 20: keep(y1); break;
      case 11: keep(x2); break;
      case 21: keep(y2); break;
      case 70: keep(flags); break;
      default: break;
    }
  }
};

std::optional<double> number_of(std::optional<std::string_view> text) {
  return text ? number(*text) : std::nullopt;
}

// ---- bulges ----
//
// A vertex's bulge (group 42) bends the segment that leaves it into an arc: the bulge is the
// tangent of a quarter of the arc's sweep, positive counter-clockwise, 0 straight. The arc is
// drawn in steps of at most 2° of sweep, so the chord strays from it by less than 0.02 % of its
// radius whatever the drawing's unit.
constexpr double max_step = std::numbers::pi / 90;

// The points an arc adds between its two ends: the start rotated about the centre, one step at
// a time (one rotation per point instead of a sine and cosine each).
struct Arc {
  double cx = 0, cy = 0;  // centre
  double vx = 0, vy = 0;  // from the centre to the start
  double step = 0;        // radians, signed
  std::size_t steps = 1;
  std::size_t inner() const { return steps - 1; }
};

// The arc from `from` to `to` that `bulge` describes, or none when the segment stays straight:
// no bulge, one that is not a finite number, a segment of zero length (no arc joins a point to
// itself), a sweep that is a full turn in double precision (a bulge beyond about 1e16, where the
// circle would be far larger than the drawing), a centre beyond the range of a double, or an arc
// so flat that one step spans it.
std::optional<Arc> arc_of(const Position& from, const Position& to, double bulge) {
  if (bulge == 0 || !std::isfinite(bulge)) return std::nullopt;
  const double dx = to[0] - from[0], dy = to[1] - from[1];
  if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
  const double sweep = 4 * std::atan(bulge);
  if (!(std::abs(sweep) < 2 * std::numbers::pi)) return std::nullopt;
  const double steps = std::ceil(std::abs(sweep) / max_step);
  if (steps < 2) return std::nullopt;
  // The centre lies off the chord's midpoint along its left normal (−dy, dx), by the chord's
  // length times (1 − b²) / 4b: left of it for a counter-clockwise arc under a half turn.
  const double offset = (1 - bulge * bulge) / (4 * bulge);
  Arc arc;
  arc.cx = from[0] + dx / 2 - offset * dy;
  arc.cy = from[1] + dy / 2 + offset * dx;
  arc.vx = from[0] - arc.cx;
  arc.vy = from[1] - arc.cy;
  // |vx| + |vy| bounds the radius: every point of the circle is then a finite number.
  const double reach = std::abs(arc.vx) + std::abs(arc.vy);
  if (!std::isfinite(std::abs(arc.cx) + reach) || !std::isfinite(std::abs(arc.cy) + reach)) return std::nullopt;
  arc.steps = static_cast<std::size_t>(steps);
  arc.step = sweep / steps;
  return arc;
}

void append_arc(const Arc& arc, Polyline& out) {
  const double cos_step = std::cos(arc.step), sin_step = std::sin(arc.step);
  double vx = arc.vx, vy = arc.vy;
  for (std::size_t k = 1; k < arc.steps; ++k) {
    const double turned = vx * cos_step - vy * sin_step;
    vy = vx * sin_step + vy * cos_step;
    vx = turned;
    out.push_back({arc.cx + vx, arc.cy + vy});
  }
}

// The vertices of one polyline with the bulge of the segment leaving each; `at(k)` gives vertex
// k and `bulges` is empty when no vertex has one.
template <class At>
struct Outline {
  std::size_t count;
  At at;
  std::span<const double> bulges;
  bool closed;

  double bulge(std::size_t k) const { return k < bulges.size() ? bulges[k] : 0.0; }

  // A closed outline gets its closing segment back to the first vertex unless its last vertex
  // already is the first. Of two vertices it is closed only by an arc: a straight way back
  // would retrace the one segment.
  std::optional<Arc> closing_arc() const { return arc_of(at(count - 1), at(0), bulge(count - 1)); }
  bool closes() const {
    if (!closed || count < 2 || at(count - 1) == at(0)) return false;
    return count >= 3 || closing_arc().has_value();
  }

  // Positions in all, arcs included.
  std::size_t positions() const {
    std::size_t n = count;
    if (!bulges.empty())
      for (std::size_t k = 0; k + 1 < count; ++k)
        if (auto arc = arc_of(at(k), at(k + 1), bulge(k))) n += arc->inner();
    if (closes()) {
      if (auto arc = closing_arc()) n += arc->inner();
      n += 1;
    }
    return n;
  }

  void append_to(Polyline& out) const {
    for (std::size_t k = 0; k < count; ++k) {
      out.push_back(at(k));
      if (k + 1 < count && !bulges.empty())
        if (auto arc = arc_of(at(k), at(k + 1), bulge(k))) append_arc(*arc, out);
    }
    if (closes()) {
      if (auto arc = closing_arc()) append_arc(*arc, out);
      out.push_back(at(0));
    }
  }
};

template <class At>
Outline<At> outline(std::size_t count, At at, std::span<const double> bulges, bool closed) {
  return Outline<At>{count, at, bulges, closed};
}

// Sets vertex k's bulge in a list that stays empty until some vertex has one.
void set_bulge(std::vector<double>& bulges, std::size_t vertices, std::size_t k, double bulge) {
  if (bulges.empty() && bulge == 0) return;
  if (bulges.size() < vertices) bulges.resize(vertices, 0.0);
  bulges[k] = bulge;
}

// The entity scan, fed one pair at a time. An entity's group is the pairs after its code-0 pair
// up to the next code-0 pair; a POLYLINE then takes the VERTEX entities that follow, up to a
// SEQEND, which the scan meets again as the next entity.
class Scan {
 public:
  Scan(Raw& raw, detail::PositionCount& kept) : raw_(raw), kept_(kept) {}

  // False once the drawing holds more positions than the cap.
  bool feed(const Pair& pair) {
    if (state_ == State::vertices) return feed_vertices(pair);
    if (state_ == State::group) {
      if (pair.code != 0) return take_group(pair);
      if (!end_group()) return false;
      if (state_ == State::vertices) return feed_vertices(pair);
    }
    return feed_scan(pair);
  }

  // The end of the pairs ends the entity (and a POLYLINE's search for its vertices).
  bool finish() {
    if (state_ == State::group) {
      if (!end_group()) return false;
    }
    if (state_ == State::vertices) {
      end_vertex();
      return end_polyline();
    }
    return true;
  }

 private:
  enum class State : std::uint8_t { scan, group, vertices };
  enum class Type : std::uint8_t { other, line, point, lwpolyline, polyline };

  bool feed_scan(const Pair& pair) {
    if (pair.code == 2 && pair.value == "ENTITIES") {
      inside_ = true;
      return true;
    }
    if (pair.code != 0) return true;
    if (!inside_ || pair.value == "ENDSEC") {
      inside_ = false;
      return true;
    }
    type_ = pair.value == "LINE"         ? Type::line
            : pair.value == "POINT"      ? Type::point
            : pair.value == "LWPOLYLINE" ? Type::lwpolyline
            : pair.value == "POLYLINE"   ? Type::polyline
                                         : Type::other;
    first_ = {};
    xs_.clear();
    ys_.clear();
    bulges_.clear();
    last_x_read_ = false;
    state_ = State::group;
    return true;
  }

  // False once the vertices of an LWPOLYLINE no longer fit under the cap.
  bool take_group(const Pair& pair) {
    if (type_ == Type::other) return true;
    first_.take(pair);
    if (type_ != Type::lwpolyline) return true;
    // Its vertices: the code-10 values that read as numbers paired with the code-20 ones. A
    // bulge belongs to the vertex whose code-10 value came last before it.
    if (pair.code == 10) {
      auto v = number(pair.value);
      last_x_read_ = v.has_value();
      if (v) xs_.push_back(*v);
    } else if (pair.code == 20) {
      if (auto v = number(pair.value)) ys_.push_back(*v);
    } else if (pair.code == 42 && last_x_read_) {
      set_bulge(bulges_, xs_.size(), xs_.size() - 1, number(pair.value).value_or(0.0));
    }
    const std::size_t vertices = std::min(xs_.size(), ys_.size());
    return vertices < 2 || kept_.fits(vertices);
  }

  bool keep_line(Polyline&& line) {
    if (line.size() < 2) return true;
    if (!kept_.fits(line.size())) return false;
    kept_.add(line.size());
    raw_.lines.push_back(std::move(line));
    return true;
  }

  // The polyline of an outline, its arcs drawn; the cap is checked before any of it is built.
  template <class At>
  bool keep_outline(const Outline<At>& shape) {
    if (shape.count < 2) return true;
    const std::size_t positions = shape.positions();
    if (!kept_.fits(positions)) return false;
    Polyline line;
    line.reserve(positions);
    shape.append_to(line);
    return keep_line(std::move(line));
  }

  bool end_group() {
    state_ = State::scan;
    switch (type_) {
      case Type::line: {
        auto x1 = number_of(first_.x1), y1 = number_of(first_.y1);
        auto x2 = number_of(first_.x2), y2 = number_of(first_.y2);
        if (x1 && y1 && x2 && y2) return keep_line(Polyline{{*x1, *y1}, {*x2, *y2}});
        return true;
      }
      case Type::point: {
        auto x = number_of(first_.x1), y = number_of(first_.y1);
        if (!x || !y) return true;
        if (!kept_.fits(1)) return false;
        kept_.add(1);
        raw_.points.push_back({*x, *y});
        return true;
      }
      case Type::lwpolyline: {
        const std::size_t vertices = std::min(xs_.size(), ys_.size());
        const auto at = [this](std::size_t k) { return Position{xs_[k], ys_[k]}; };
        return keep_outline(outline(vertices, at, bulges_, is_closed(flag_value(first_.flags))));
      }
      case Type::polyline: {
        const std::int32_t flags = flag_value(first_.flags);
        polyline_closed_ = is_closed(flags);
        polyline_mesh_ = is_mesh(flags);
        polyline_.clear();
        polyline_bulges_.clear();
        in_vertex_ = false;
        state_ = State::vertices;
        return true;
      }
      case Type::other:
        return true;
    }
    return true;
  }

  bool feed_vertices(const Pair& pair) {
    if (pair.code != 0) {
      if (in_vertex_) {
        if (pair.code == 10) vertex_x_ = pair.value;
        if (pair.code == 20) vertex_y_ = pair.value;
        if (pair.code == 42) vertex_bulge_ = pair.value;
      }
      return true;
    }
    end_vertex();
    if (pair.value == "SEQEND") {
      if (!end_polyline()) return false;
      return feed_scan(pair);
    }
    if (pair.value == "VERTEX") {
      in_vertex_ = !polyline_mesh_;
      vertex_x_.reset();
      vertex_y_.reset();
      vertex_bulge_.reset();
    }
    // A polyline of two vertices is kept: from then on each vertex counts.
    return polyline_.size() < 2 || kept_.fits(polyline_.size());
  }

  // A vertex gives x from its last code-10 value, y from its last code-20 value and its bulge
  // from its last code-42 value.
  void end_vertex() {
    if (!in_vertex_) return;
    in_vertex_ = false;
    if (!vertex_x_ || !vertex_y_) return;
    auto x = number(*vertex_x_), y = number(*vertex_y_);
    if (!x || !y) return;
    polyline_.push_back({*x, *y});
    if (vertex_bulge_)
      set_bulge(polyline_bulges_, polyline_.size(), polyline_.size() - 1, number(*vertex_bulge_).value_or(0.0));
  }

  bool end_polyline() {
    state_ = State::scan;
    if (polyline_mesh_) return true;
    const auto at = [this](std::size_t k) { return polyline_[k]; };
    const auto shape = outline(polyline_.size(), at, polyline_bulges_, polyline_closed_);
    if (!polyline_bulges_.empty()) return keep_outline(shape);
    // Straight throughout: the vertices themselves become the polyline, without a copy.
    if (shape.closes()) polyline_.push_back(polyline_.front());
    Polyline line;
    line.swap(polyline_);
    return keep_line(std::move(line));
  }

  Raw& raw_;
  detail::PositionCount& kept_;
  State state_ = State::scan;
  bool inside_ = false;
  Type type_ = Type::other;
  FirstValues first_;
  std::vector<double> xs_, ys_;
  std::vector<double> bulges_;  // of the LWPOLYLINE's vertices, by their code-10 value
  bool last_x_read_ = false;
  Polyline polyline_;
  std::vector<double> polyline_bulges_;
  bool polyline_closed_ = false;
  bool polyline_mesh_ = false;
  bool in_vertex_ = false;
  std::optional<std::string_view> vertex_x_, vertex_y_, vertex_bulge_;
};

}  // namespace

std::expected<Raw, TrackError> dxf(std::string_view text) {
  // The mark would stick to the first group code and drop the file's first pair.
  text = detail::without_bom(text);
  try {
    if (!is_text_dxf(text))
      return std::unexpected(
          TrackError::invalid("Это не текстовый DXF. Двоичный DXF сохраните из САПР как текстовый (ASCII)."));
    Raw raw;
    detail::PositionCount kept;
    Scan scan(raw, kept);
    Pairs pairs(text);
    Pair pair{};
    while (pairs.next(pair))
      if (!scan.feed(pair)) return std::unexpected(detail::too_many_positions());
    if (!scan.finish()) return std::unexpected(detail::too_many_positions());
    return raw;
  } catch (const std::bad_alloc&) {
    return std::unexpected(TrackError::io(std::system_category().message(ENOMEM)));
  }
}

}  // namespace olvix::tracks
