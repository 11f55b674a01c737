#include "olvix/core/tracks/dxf.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "olvix/core/text.hpp"
#include "tracks/number.hpp"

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

// Lines paired from the first line on; a pair with a code that is no integer is dropped.
std::vector<Pair> pairs_of(std::string_view text, bool& has_section, std::size_t& lines) {
  std::vector<Pair> pairs;
  std::string_view code_line;
  bool have_code = false;
  std::size_t pos = 0;
  lines = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_line(line);
    ++lines;
    if (line == "SECTION") has_section = true;
    if (!have_code) {
      code_line = line;
      have_code = true;
    } else {
      if (auto code = group_code(code_line)) pairs.push_back({*code, line});
      have_code = false;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return pairs;
}

std::optional<double> number(std::string_view s) { return detail::parse_number(s); }

// The first code-70 value as a 32-bit integer (truncated, saturated, NaN as 0): odd = closed.
bool closed_flag(std::span<const Pair> group) {
  for (const Pair& p : group) {
    if (p.code != 70) continue;
    auto v = number(p.value);
    if (!v) return false;
    std::int32_t flag = 0;
    if (std::isnan(*v)) flag = 0;
    else if (*v >= 2147483647.0) flag = std::numeric_limits<std::int32_t>::max();
    else if (*v <= -2147483648.0) flag = std::numeric_limits<std::int32_t>::min();
    else flag = static_cast<std::int32_t>(*v);
    return (flag & 1) != 0;
  }
  return false;
}

std::optional<double> first_number(std::span<const Pair> group, std::int32_t code) {
  for (const Pair& p : group)
    if (p.code == code) return number(p.value);
  return std::nullopt;
}

void close_ring(Polyline& line, bool closed) {
  if (closed && line.size() >= 3) line.push_back(line.front());
}

}  // namespace

std::expected<Raw, TrackError> dxf(std::string_view text) {
  bool has_section = false;
  std::size_t lines = 0;
  std::vector<Pair> pairs = pairs_of(text, has_section, lines);
  if (lines < 2 || !has_section)
    return std::unexpected(
        TrackError::invalid("Это не текстовый DXF. Двоичный DXF сохраните из САПР как текстовый (ASCII)."));

  const std::size_t n = pairs.size();
  auto next_entity = [&](std::size_t from) {
    while (from < n && pairs[from].code != 0) ++from;
    return from;
  };
  Raw raw;
  bool inside = false;
  std::size_t i = 0;
  while (i < n) {
    const Pair& pair = pairs[i];
    if (pair.code == 2 && pair.value == "ENTITIES") {
      inside = true;
      ++i;
      continue;
    }
    if (pair.code != 0) {
      ++i;
      continue;
    }
    if (!inside || pair.value == "ENDSEC") {
      inside = false;
      ++i;
      continue;
    }
    const std::string_view type = pair.value;
    const std::size_t group_end = next_entity(i + 1);
    std::span<const Pair> group(pairs.data() + i + 1, group_end - i - 1);
    i = group_end;
    if (type == "LINE") {
      auto x1 = first_number(group, 10), y1 = first_number(group, 20);
      auto x2 = first_number(group, 11), y2 = first_number(group, 21);
      if (x1 && y1 && x2 && y2) raw.lines.push_back({{*x1, *y1}, {*x2, *y2}});
    } else if (type == "POINT") {
      auto x = first_number(group, 10), y = first_number(group, 20);
      if (x && y) raw.points.push_back({*x, *y});
    } else if (type == "LWPOLYLINE") {
      std::vector<double> xs, ys;
      for (const Pair& p : group) {
        if (p.code == 10) {
          if (auto v = number(p.value)) xs.push_back(*v);
        } else if (p.code == 20) {
          if (auto v = number(p.value)) ys.push_back(*v);
        }
      }
      Polyline line;
      for (std::size_t k = 0; k < xs.size() && k < ys.size(); ++k) line.push_back({xs[k], ys[k]});
      close_ring(line, closed_flag(group));
      if (line.size() >= 2) raw.lines.push_back(std::move(line));
    } else if (type == "POLYLINE") {
      const bool closed = closed_flag(group);
      Polyline line;
      // Its vertices follow as VERTEX entities up to SEQEND, which the entity scan then meets.
      while (i < n && !(pairs[i].code == 0 && pairs[i].value == "SEQEND")) {
        if (pairs[i].code != 0 || pairs[i].value != "VERTEX") {
          ++i;
          continue;
        }
        const std::size_t vertex_end = next_entity(i + 1);
        std::string_view x_text, y_text;
        bool has_x = false, has_y = false;
        for (std::size_t k = i + 1; k < vertex_end; ++k) {
          if (pairs[k].code == 10) x_text = pairs[k].value, has_x = true;
          if (pairs[k].code == 20) y_text = pairs[k].value, has_y = true;
        }
        if (has_x && has_y) {
          auto x = number(x_text), y = number(y_text);
          if (x && y) line.push_back({*x, *y});
        }
        i = vertex_end;
      }
      close_ring(line, closed);
      if (line.size() >= 2) raw.lines.push_back(std::move(line));
    }
  }
  return raw;
}

}  // namespace olvix::tracks
