#include "olvix/core/devices/blv.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "devices/reader_support.hpp"
#include "devices/reader_texts.hpp"
#include "olvix/core/time_pattern.hpp"
#include "white_space.hpp"

namespace olvix::devices::blv {
namespace {

// The columns the reader knows; the first four are required, in this order of testing.
enum Role : std::uint8_t { time, longitude, latitude, data, num, gps, height, light, distance, rotation, role_count };
constexpr std::uint8_t no_role = 0xFF;
constexpr std::array<std::string_view, role_count> role_names = {"time",   "longitude", "latitude", "data",
                                                                 "num",    "gps",       "height",   "light",
                                                                 "distance", "rotation"};

// Lines end at a line feed; one carriage return before it belongs to the line end.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* begin = text_.data() + pos_;
    const std::size_t rest = text_.size() - pos_;
    const void* hit = std::memchr(begin, '\n', rest);
    const std::size_t len = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - begin) : rest;
    pos_ += hit ? len + 1 : len;
    line = std::string_view(begin, len);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return true;
  }
  std::uint64_t number() const { return number_; }  // 1-based physical line number
  std::size_t offset() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::uint64_t number_ = 0;
};

bool same_name(std::string_view cell, std::string_view name) {
  if (cell.size() != name.size()) return false;
  for (std::size_t k = 0; k < cell.size(); ++k) {
    char c = cell[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[k]) return false;
  }
  return true;
}

// Column of each role (first occurrence wins) and, per column, its role.
struct Columns {
  std::array<std::size_t, role_count> index{};
  std::array<bool, role_count> present{};
  std::vector<std::uint8_t> role_of;  // up to the last known column only
};

Columns read_header(std::string_view line) {
  Columns cols;
  std::size_t col = 0;
  std::size_t last_known = 0;
  bool any_known = false;
  while (true) {
    const std::size_t comma = line.find(',');
    const std::string_view cell = olvix::detail::trim(line.substr(0, comma));
    for (std::uint8_t r = 0; r < role_count; ++r) {
      if (!cols.present[r] && same_name(cell, role_names[r])) {
        cols.present[r] = true;
        cols.index[r] = col;
        last_known = col;
        any_known = true;
        break;
      }
    }
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
    ++col;
  }
  if (any_known) {
    cols.role_of.assign(last_known + 1, no_role);
    for (std::uint8_t r = 0; r < role_count; ++r)
      if (cols.present[r]) cols.role_of[cols.index[r]] = r;
  }
  return cols;
}

bool first_non_blank(Lines& lines, std::string_view& line) {
  while (lines.next(line))
    if (!olvix::detail::is_blank(line)) return true;
  return false;
}

// The first comma in [p, end), or end. Cells are a few bytes long, so a memchr call per cell
// costs more than it saves; eight bytes at a time while eight remain, then byte by byte.
const char* find_comma(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, p, 8);
      const std::uint64_t hits = detail::zero_bytes(w ^ detail::bytes_of(','));
      if (hits != 0) return p + std::countr_zero(hits) / 8;
      p += 8;
    }
  }
  while (p < end && *p != ',') ++p;
  return p;
}

// The row's cells by role, as they stand; a missing cell stays empty. Number cells are not
// trimmed here: a plain decimal has nothing to trim, and any other goes to devices::number,
// which trims it itself.
void split_row(std::string_view line, const Columns& cols, std::array<std::string_view, role_count>& cells) {
  cells.fill(std::string_view());
  const std::size_t columns = cols.role_of.size();
  const char* p = line.data();
  const char* end = p + line.size();
  for (std::size_t col = 0; col < columns; ++col) {
    const char* cell_end = find_comma(p, end);
    const std::uint8_t role = cols.role_of[col];
    if (role != no_role) cells[role] = std::string_view(p, static_cast<std::size_t>(cell_end - p));
    if (cell_end == end) break;
    p = cell_end + 1;
  }
}

std::string quoted_reason(std::string_view before, std::string_view cell, std::string_view after) {
  std::string out(before);
  out.append(cell);
  out.append(after);
  return out;
}

// Sorts by seq keeping file order among equals, moving each reading once: the order comes
// from (seq, position) pairs, so no second copy of the readings is ever held.
void stable_sort_by_seq(std::vector<measurement::Measurement>& readings) {
  const auto by_seq = [](const auto& a, const auto& b) { return a.seq < b.seq; };
  if (std::is_sorted(readings.begin(), readings.end(), by_seq)) return;
  std::vector<std::pair<std::uint64_t, std::size_t>> order(readings.size());
  for (std::size_t k = 0; k < readings.size(); ++k) order[k] = {readings[k].seq, k};
  std::sort(order.begin(), order.end());
  // order[k].second is the reading that belongs at k; follow each cycle once.
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start].second == start) continue;
    measurement::Measurement held = std::move(readings[start]);
    std::size_t at = start;
    while (order[at].second != start) {
      const std::size_t from = order[at].second;
      readings[at] = std::move(readings[from]);
      order[at].second = at;
      at = from;
    }
    readings[at] = std::move(held);
    order[at].second = at;
  }
}

}  // namespace

bool looks_like(std::string_view text) {
  Lines lines(text);
  std::string_view header;
  if (!first_non_blank(lines, header)) return false;
  const Columns cols = read_header(header);
  return cols.present[time] && cols.present[longitude] && cols.present[latitude] && cols.present[data] &&
         cols.present[light];
}

std::expected<Readings, ParseError> parse(std::string_view text, std::int32_t offset_seconds) {
  // The export's own two spellings of a time; a two-digit year is tried first.
  static const datetime::Pattern short_year("%y-%m-%d %H:%M:%S");
  static const datetime::Pattern long_year("%Y-%m-%d %H:%M:%S");

  Lines lines(text);
  std::string_view line;
  if (!first_non_blank(lines, line)) return std::unexpected(ParseError::empty());
  const Columns cols = read_header(line);
  for (const Role r : {time, longitude, latitude, data}) {
    if (!cols.present[r]) {
      return std::unexpected(ParseError::message(
          quoted_reason(texts::blv_missing_column_before, role_names[r], texts::blv_missing_column_after)));
    }
  }

  Readings out;
  out.measurements.reserve(detail::count_lines(text.substr(lines.offset())));
  Skipped skipped;
  std::uint64_t data_rows = 0;
  std::array<std::string_view, role_count> cells;
  detail::TimeMemo last_time;

  while (lines.next(line)) {
    if (olvix::detail::is_blank(line)) continue;
    ++data_rows;
    const std::uint64_t row = lines.number();
    split_row(line, cols, cells);
    cells[time] = detail::trim_cell(cells[time]);

    std::optional<datetime::Instant> utc = last_time.find(cells[time]);
    if (!utc) {
      std::optional<datetime::NaiveDateTime> local = short_year.parse(cells[time]);
      // A two-digit year counts only when it lands in 2000-2069 (it reads "20.." as %Y); 70-99
      // are years of the four-digit form, so "99-05-01" is the year 99.
      if (!local || local->date.year < 2000) local = long_year.parse(cells[time]);
      if (!local) {
        skipped.broken_with(row, [&] { return quoted_reason("время «", cells[time], "» не разобрать"); });
        continue;
      }
      utc = detail::to_utc(*local, offset_seconds);
      if (!utc) {
        skipped.broken(row, texts::time_out_of_range);
        continue;
      }
      last_time.keep(cells[time], *utc);
    }
    const std::optional<double> lat = detail::cell_number(cells[latitude]);
    const std::optional<double> lon = detail::cell_number(cells[longitude]);
    if (!lat || !lon) {
      skipped.broken(row, texts::blv_bad_coords);
      continue;
    }
    if (*lat == 0 && *lon == 0) {
      ++skipped.no_coords;
      continue;
    }
    if (std::fabs(*lat) > 90 || std::fabs(*lon) > 180) {
      skipped.broken_with(row, [&] { return detail::off_earth_reason(*lat, *lon); });
      continue;
    }
    const std::optional<double> value = detail::cell_number(cells[data]);
    if (!value) {
      skipped.broken_with(
          row, [&] { return quoted_reason("значение «", detail::trim_cell(cells[data]), "» не разобрать"); });
      continue;
    }

    measurement::Measurement& m = out.measurements.emplace_back();
    const std::optional<double> seq = cols.present[num] ? detail::cell_number(cells[num]) : std::nullopt;
    m.seq = seq ? detail::clamp_to_u64(*seq) : data_rows;
    m.time = *utc;
    m.lat = *lat;
    m.lon = *lon;
    m.value = *value;
    m.unit = measurement::Unit::PpmM;
    if (cols.present[height]) m.height = detail::cell_number(cells[height]);
    if (cols.present[light]) m.signal = detail::cell_number(cells[light]);
    if (cols.present[distance]) m.range = detail::cell_number(cells[distance]);
    if (cols.present[gps])
      if (const auto v = detail::cell_number(cells[gps])) m.satellites = detail::clamp_to_u32(*v);
    if (cols.present[rotation])
      if (const auto v = detail::cell_number(cells[rotation])) m.scanning = *v != 0;
  }

  if (out.measurements.empty()) {
    if (skipped.broken_rows == 0) return std::unexpected(ParseError::message(std::string(texts::blv_no_readings)));
    return std::unexpected(ParseError::message(detail::joined_warnings(skipped)));
  }
  // More broken rows than half of the data rows: this is most likely not a BLV export.
  // Every broken row is a data row, so 2 * broken > rows reads broken > rows - broken.
  if (skipped.broken_rows > data_rows - skipped.broken_rows) {
    std::string message(texts::blv_mostly_broken);
    message.append(detail::joined_warnings(skipped));
    return std::unexpected(ParseError::message(std::move(message)));
  }
  stable_sort_by_seq(out.measurements);
  out.warnings = Skipped::into_warnings(std::move(skipped));
  return out;
}

}  // namespace olvix::devices::blv
