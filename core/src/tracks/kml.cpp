#include "olvix/core/tracks/kml.hpp"

#include <string>

#include "olvix/core/text.hpp"
#include "tracks/number.hpp"

namespace olvix::tracks {
namespace {

// The last occurrence of a tag that ends at or before a position, found by walking forward
// only: the coordinates elements come in text order, so the whole search is one pass instead
// of one backward search per element.
class LastTag {
 public:
  LastTag(std::string_view lower, std::string_view tag) : lower_(lower), tag_(tag), next_(lower.find(tag)) {}
  std::size_t before(std::size_t pos) {
    while (next_ != std::string_view::npos && next_ + tag_.size() <= pos) {
      last_ = next_;
      next_ = lower_.find(tag_, next_ + 1);
    }
    return last_;
  }

 private:
  std::string_view lower_, tag_;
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

void read_tuples(std::string_view content, std::vector<Position>& out) {
  std::size_t pos = 0, start = std::string_view::npos, width = 1;
  Position p{};
  auto flush = [&](std::size_t end) {
    if (start != std::string_view::npos && read_tuple(content.substr(start, end - start), p)) out.push_back(p);
    start = std::string_view::npos;
  };
  while (pos < content.size()) {
    if (is_space_at(content, pos, width)) {
      flush(pos);
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += width;
  }
  flush(content.size());
}

}  // namespace

std::expected<Raw, TrackError> kml(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  constexpr std::string_view open_tag = "<coordinates";
  constexpr std::string_view close_tag = "</coordinates>";
  constexpr auto none = std::string_view::npos;
  LastTag point(lower, "<point"), line_string(lower, "<linestring"), linear_ring(lower, "<linearring");

  Raw raw;
  std::vector<Position> tuples;
  std::size_t pos = 0;
  while (true) {
    std::size_t open = lower.find(open_tag, pos);
    if (open == none) break;
    std::size_t gt = lower.find('>', open + open_tag.size());
    if (gt == none) return std::unexpected(TrackError::invalid("Битый KML"));
    std::size_t content = gt + 1;
    std::size_t close = lower.find(close_tag, content);
    if (close == none) return std::unexpected(TrackError::invalid("Битый KML"));

    std::size_t last_point = point.before(open);
    std::size_t last_ls = line_string.before(open), last_lr = linear_ring.before(open);
    std::size_t last_line = last_ls == none ? last_lr : last_lr == none ? last_ls : std::max(last_ls, last_lr);
    bool is_line = last_point == none || (last_line != none && last_line > last_point);

    tuples.clear();
    read_tuples(text.substr(content, close - content), tuples);
    if (is_line) {
      if (tuples.size() >= 2) raw.lines.push_back(tuples);
    } else {
      raw.points.insert(raw.points.end(), tuples.begin(), tuples.end());
    }
    pos = close;
  }
  return raw;
}

}  // namespace olvix::tracks
