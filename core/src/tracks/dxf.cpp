#include "olvix/core/tracks/dxf.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <new>
#include <system_error>
#include <vector>

#include "olvix/core/text.hpp"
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

// The first code-70 value of a group as a 32-bit integer (truncated, saturated, NaN as 0): odd
// is closed; none or an unreadable one is open.
bool closed_flag(std::optional<std::string_view> first_70) {
  if (!first_70) return false;
  auto v = number(*first_70);
  if (!v) return false;
  std::int32_t flag = 0;
  if (std::isnan(*v)) flag = 0;
  else if (*v >= 2147483647.0) flag = std::numeric_limits<std::int32_t>::max();
  else if (*v <= -2147483648.0) flag = std::numeric_limits<std::int32_t>::min();
  else flag = static_cast<std::int32_t>(*v);
  return (flag & 1) != 0;
}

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

void close_ring(Polyline& line, bool closed) {
  if (closed && line.size() >= 3) line.push_back(line.front());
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
    state_ = State::group;
    return true;
  }

  // False once the vertices of an LWPOLYLINE no longer fit under the cap.
  bool take_group(const Pair& pair) {
    if (type_ == Type::other) return true;
    first_.take(pair);
    if (type_ != Type::lwpolyline) return true;
    // Its vertices: the code-10 values that read as numbers paired with the code-20 ones.
    if (pair.code == 10) {
      if (auto v = number(pair.value)) xs_.push_back(*v);
    } else if (pair.code == 20) {
      if (auto v = number(pair.value)) ys_.push_back(*v);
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
        // The cap is checked before the polyline is built: it may close with one more vertex.
        if (vertices >= 2 && !kept_.fits(vertices)) return false;
        Polyline line;
        line.reserve(vertices + 1);
        for (std::size_t k = 0; k < vertices; ++k) line.push_back({xs_[k], ys_[k]});
        close_ring(line, closed_flag(first_.flags));
        return keep_line(std::move(line));
      }
      case Type::polyline:
        polyline_closed_ = closed_flag(first_.flags);
        polyline_.clear();
        in_vertex_ = false;
        state_ = State::vertices;
        return true;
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
      }
      return true;
    }
    end_vertex();
    if (pair.value == "SEQEND") {
      if (!end_polyline()) return false;
      return feed_scan(pair);
    }
    if (pair.value == "VERTEX") {
      in_vertex_ = true;
      vertex_x_.reset();
      vertex_y_.reset();
    }
    // A polyline of two vertices is kept: from then on each vertex counts.
    return polyline_.size() < 2 || kept_.fits(polyline_.size());
  }

  // A vertex gives x from its last code-10 value and y from its last code-20 value.
  void end_vertex() {
    if (!in_vertex_) return;
    in_vertex_ = false;
    if (!vertex_x_ || !vertex_y_) return;
    auto x = number(*vertex_x_), y = number(*vertex_y_);
    if (x && y) polyline_.push_back({*x, *y});
  }

  bool end_polyline() {
    state_ = State::scan;
    close_ring(polyline_, polyline_closed_);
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
  Polyline polyline_;
  bool polyline_closed_ = false;
  bool in_vertex_ = false;
  std::optional<std::string_view> vertex_x_, vertex_y_;
};

}  // namespace

std::expected<Raw, TrackError> dxf(std::string_view text) {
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
