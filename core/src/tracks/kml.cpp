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

// The first occurrence at or after `from` of `tag` (lower case, starting with '<') in any
// letter case. Searching the text itself instead of a lower-cased copy keeps a large file's
// memory at one text.
std::size_t find_tag(std::string_view text, std::string_view tag, std::size_t from) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin + std::min(from, text.size());
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (!p || static_cast<std::size_t>(end - p) < tag.size()) return std::string_view::npos;
    std::size_t k = 1;
    while (k < tag.size() && ascii_lower(p[k]) == tag[k]) ++k;
    if (k == tag.size()) return static_cast<std::size_t>(p - begin);
    ++p;
  }
}

// The last occurrence of a tag that ends at or before a position, found by walking forward
// only: the coordinates elements come in text order, so the whole search is one pass instead
// of one backward search per element.
class LastTag {
 public:
  LastTag(std::string_view text, std::string_view tag) : text_(text), tag_(tag), next_(find_tag(text, tag, 0)) {}
  std::size_t before(std::size_t pos) {
    while (next_ != std::string_view::npos && next_ + tag_.size() <= pos) {
      last_ = next_;
      next_ = find_tag(text_, tag_, next_ + 1);
    }
    return last_;
  }

 private:
  std::string_view text_, tag_;
  std::size_t next_;
  std::size_t last_ = std::string_view::npos;
};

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
    constexpr std::string_view open_tag = "<coordinates";
    constexpr std::string_view close_tag = "</coordinates>";
    constexpr auto none = std::string_view::npos;
    LastTag point(text, "<point"), line_string(text, "<linestring"), linear_ring(text, "<linearring");

    Raw raw;
    detail::PositionCount kept;
    std::vector<Position> tuples;
    std::size_t pos = 0;
    while (true) {
      std::size_t open = find_tag(text, open_tag, pos);
      if (open == none) break;
      std::size_t gt = text.find('>', open + open_tag.size());
      if (gt == none) return std::unexpected(TrackError::invalid("Битый KML"));
      std::size_t content = gt + 1;
      std::size_t close = find_tag(text, close_tag, content);
      if (close == none) return std::unexpected(TrackError::invalid("Битый KML"));

      std::size_t last_point = point.before(open);
      std::size_t last_ls = line_string.before(open), last_lr = linear_ring.before(open);
      std::size_t last_line = last_ls == none ? last_lr : last_lr == none ? last_ls : std::max(last_ls, last_lr);
      bool is_line = last_point == none || (last_line != none && last_line > last_point);

      // Points are all kept and go straight to the result; a line is kept once it has two
      // tuples, and from then on each one counts.
      const std::string_view tuple_text = text.substr(content, close - content);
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
      pos = close;
    }
    return raw;
  } catch (const std::bad_alloc&) {
    return std::unexpected(TrackError::io(std::system_category().message(ENOMEM)));
  }
}

}  // namespace olvix::tracks
