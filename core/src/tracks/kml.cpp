#include "olvix/core/tracks/kml.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "olvix/core/text.hpp"
#include "tracks/number.hpp"
#include "tracks/positions.hpp"

namespace olvix::tracks {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes of an XML prefix ("kml", "gx"): name characters, any non-ASCII byte among them.
bool is_prefix_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Whether `name` (lower case) starts the text at `at` in any letter case.
bool name_at(std::string_view text, std::size_t at, std::string_view name) {
  if (text.size() - at < name.size()) return false;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (ascii_lower(text[at + k]) != name[k]) return false;
  return true;
}

// A tag found in the text: where its '<' stands and where the name given to `find_tag` ends.
struct Found {
  std::size_t at = std::string_view::npos;
  std::size_t end = std::string_view::npos;
};

// The first tag at or after `from` whose name, after "<" (or "</" for a closing tag), is `name`
// (lower case) in any letter case, with or without an XML prefix: "<kml:coordinates" counts as
// "<coordinates". Searching the text itself instead of a lower-cased copy keeps a large file's
// memory at one text. A prefix ends at the first byte that is no name character, and the next
// '<' lies beyond it, so the search stays one pass however long prefixes are.
Found find_tag(std::string_view text, std::string_view name, bool closing, std::size_t from) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin + std::min(from, text.size());
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!p) return {};
    std::size_t at = static_cast<std::size_t>(p - begin) + 1;
    ++p;
    if (closing) {
      if (at == text.size() || text[at] != '/') continue;
      ++at;
    }
    if (name_at(text, at, name)) return {at - 1 - (closing ? 1 : 0), at + name.size()};
    std::size_t colon = at;
    while (colon < text.size() && is_prefix_byte(text[colon])) ++colon;
    if (colon > at && colon < text.size() && text[colon] == ':' && name_at(text, colon + 1, name))
      return {at - 1 - (closing ? 1 : 0), colon + 1 + name.size()};
  }
}

// The last opening tag of a name that ends at or before a position, found by walking forward
// only: the coordinates elements come in text order, so the whole search is one pass instead
// of one backward search per element.
class LastTag {
 public:
  LastTag(std::string_view text, std::string_view name) : text_(text), name_(name), next_(find_tag(text, name, false, 0)) {}
  std::size_t before(std::size_t pos) {
    while (next_.at != std::string_view::npos && next_.end <= pos) {
      last_ = next_.at;
      next_ = find_tag(text_, name_, false, next_.at + 1);
    }
    return last_;
  }

 private:
  std::string_view text_, name_;
  Found next_;
  std::size_t last_ = std::string_view::npos;
};

// The later of two positions in the text, where `npos` means none.
std::size_t later(std::size_t a, std::size_t b) {
  if (a == std::string_view::npos) return b;
  if (b == std::string_view::npos) return a;
  return std::max(a, b);
}

bool is_space_at(std::string_view s, std::size_t pos, std::size_t& width) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    width = 1;
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  std::size_t next = pos;
  char32_t cp = text::next_code_point(s, next);
  width = next > pos ? next - pos : 1;
  return text::is_white_space(cp);
}

// [x, y] of one tuple "x,y[,z...]", or nothing.
bool read_tuple(std::string_view tuple, Position& out) {
  std::size_t comma = tuple.find(',');
  if (comma == std::string_view::npos) return false;
  std::string_view second = tuple.substr(comma + 1);
  second = second.substr(0, second.find(','));
  auto x = detail::parse_number(tuple.substr(0, comma));
  if (!x) return false;
  auto y = detail::parse_number(second);
  if (!y) return false;
  out = {*x, *y};
  return true;
}

// Appends the tuples of one coordinates element to `out`; false once `kept` and the new tuples
// that will be kept (all of them when there are at least `kept_from`) no longer fit the cap.
bool read_tuples(std::string_view content, std::vector<Position>& out, const detail::PositionCount& kept,
                 std::size_t kept_from) {
  const std::size_t before = out.size();
  std::size_t pos = 0, start = std::string_view::npos, width = 1;
  Position p{};
  bool fits = true;
  auto flush = [&](std::size_t end) {
    if (start != std::string_view::npos && read_tuple(content.substr(start, end - start), p)) {
      const std::size_t added = out.size() - before + 1;
      if (added >= kept_from && !kept.fits(added)) fits = false;
      else out.push_back(p);
    }
    start = std::string_view::npos;
  };
  while (pos < content.size() && fits) {
    if (is_space_at(content, pos, width)) {
      flush(pos);
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += width;
  }
  if (fits) flush(content.size());
  return fits;
}

}  // namespace

std::expected<Raw, TrackError> kml(std::string_view text) {
  try {
    constexpr std::string_view coordinates = "coordinates";
    constexpr std::string_view close_name = "coordinates>";
    constexpr auto none = std::string_view::npos;
    LastTag point(text, "point"), line_string(text, "linestring"), linear_ring(text, "linearring");
    // A ground overlay's footprint (gx:LatLonQuad) has coordinates too, but it is no route.
    LastTag lat_lon_quad(text, "latlonquad");

    Raw raw;
    detail::PositionCount kept;
    std::vector<Position> tuples;
    std::size_t pos = 0;
    while (true) {
      const Found open = find_tag(text, coordinates, false, pos);
      if (open.at == none) break;
      std::size_t gt = text.find('>', open.end);
      if (gt == none) return std::unexpected(TrackError::invalid("Битый KML"));
      // An empty element, <coordinates/>, holds no tuples; its "/>" is no start of content.
      if (text[gt - 1] == '/') {
        pos = gt + 1;
        continue;
      }
      std::size_t content = gt + 1;
      const Found close = find_tag(text, close_name, true, content);
      if (close.at == none) return std::unexpected(TrackError::invalid("Битый KML"));

      std::size_t last_point = point.before(open.at);
      std::size_t last_line = later(line_string.before(open.at), linear_ring.before(open.at));
      std::size_t last_quad = lat_lon_quad.before(open.at);
      pos = close.at;
      if (last_quad != none && last_quad == later(last_quad, later(last_point, last_line))) continue;
      bool is_line = last_point == none || (last_line != none && last_line > last_point);

      // Points are all kept and go straight to the result; a line is kept once it has two
      // tuples, and from then on each one counts.
      const std::string_view tuple_text = text.substr(content, close.at - content);
      if (is_line) {
        tuples.clear();
        if (!read_tuples(tuple_text, tuples, kept, 2)) return std::unexpected(detail::too_many_positions());
        if (tuples.size() >= 2) {
          kept.add(tuples.size());
          raw.lines.push_back(tuples);
        }
      } else {
        const std::size_t before = raw.points.size();
        if (!read_tuples(tuple_text, raw.points, kept, 1)) return std::unexpected(detail::too_many_positions());
        kept.add(raw.points.size() - before);
      }
    }
    return raw;
  } catch (const std::bad_alloc&) {
    return std::unexpected(TrackError::io(std::system_category().message(ENOMEM)));
  }
}

}  // namespace olvix::tracks
