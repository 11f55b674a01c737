#include "olvix/core/devices/csv_mapped.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "devices/reader_support.hpp"
#include "devices/reader_texts.hpp"
#include "olvix/core/text.hpp"
#include "olvix/core/time_pattern.hpp"
#include "white_space.hpp"

namespace olvix::devices::csv_mapped {
namespace {

// Our own CSV record reader. We need the exact record numbering (empty lines are no records,
// blank ones are) and trimming after unquoting, which no library here gives us. One pass over
// the text; a field is a view into it unless doubled quotes or text after a closing quote
// force a copy into `scratch_`. Only the fields up to `last_kept` are kept, in a table reused
// from record to record; the rest are scanned for the all-empty test (and the UTF-8 test when
// the delimiter byte can split a character).
class Records {
 public:
  Records(std::string_view text, char delimiter, std::uint64_t last_kept, bool check_utf8)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        delimiter_(delimiter),
        check_utf8_(check_utf8),
        quoting_(delimiter != '"'),
        last_kept_(last_kept) {
    if (text.starts_with("\xEF\xBB\xBF")) pos_ = begin_ + 3;
    else pos_ = begin_;
    stop_[static_cast<unsigned char>('\r')] = true;
    stop_[static_cast<unsigned char>('\n')] = true;
    stop_[static_cast<unsigned char>(delimiter)] = true;
  }

  // Reads the next record; false at the end of the text.
  bool next() {
    // A local cursor: char reads may alias the members, which would force a store per byte.
    const char* p = pos_;
    const char* const end = end_;
    const char delimiter = delimiter_;
    // Empty lines make no record (unless the delimiter is itself a line-end byte).
    while (p < end && (*p == '\r' || *p == '\n') && *p != delimiter) ++p;
    if (p >= end) {
      pos_ = p;
      return false;
    }
    scratch_.clear();
    copied_.clear();
    all_empty_ = true;
    utf8_ok_ = true;
    std::size_t col = 0;
    while (true) {
      std::string_view content;
      if (quoting_ && p < end && *p == '"') {
        pos_ = p;
        content = read_quoted(kept(col) ? col : no_column);
        p = pos_;
      } else {
        const char* field = p;
        p = find_stop(p);
        content = std::string_view(field, static_cast<std::size_t>(p - field));
        if (kept(col)) views_[col] = detail::trim_cell(content);
      }
      if (all_empty_ && !blank(content)) all_empty_ = false;
      if (check_utf8_ && utf8_ok_ && !text::is_valid_utf8(content)) utf8_ok_ = false;
      ++col;
      if (p < end && *p == delimiter) {
        ++p;
        continue;
      }
      if (p < end) ++p;  // the CR or LF that ends the record; the rest is skipped above
      break;
    }
    pos_ = p;
    fields_ = std::min(col, views_.size());
    // Copied fields are placed last: the scratch text may have moved while the record grew.
    for (const Copied& c : copied_)
      views_[c.col] = detail::trim_cell(std::string_view(scratch_).substr(c.begin, c.size));
    return true;
  }

  // The trimmed field, or the empty text past the end of the record.
  std::string_view field(std::uint64_t col) const { return col < fields_ ? views_[col] : std::string_view(); }
  bool all_empty() const { return all_empty_; }
  bool utf8_ok() const { return utf8_ok_; }

 private:
  static constexpr std::size_t no_column = static_cast<std::size_t>(-1);

  // True when column `col` is one the mapping reads; grows the table to hold it. The table
  // grows with the records actually seen, never with a column number from the mapping.
  bool kept(std::size_t col) {
    if (col > last_kept_) return false;
    if (col >= views_.size()) views_.resize(col + 1);
    return true;
  }
  static bool blank(std::string_view s) {
    if (!s.empty() && detail::is_visible_ascii(s.front())) return false;
    return olvix::detail::is_blank(s);
  }
  struct Copied {
    std::size_t col = 0, begin = 0, size = 0;
  };

  // The first delimiter, CR or LF at or after p, or the end; eight bytes at a time while eight
  // remain (a byte equal to one of the three is zero after the XOR).
  const char* find_stop(const char* p) const {
    if constexpr (std::endian::native == std::endian::little) {
      using detail::bytes_of, detail::zero_bytes;
      while (end_ - p >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, 8);
        const std::uint64_t hits =
            zero_bytes(w ^ delimiter_x8_) | zero_bytes(w ^ bytes_of('\r')) | zero_bytes(w ^ bytes_of('\n'));
        if (hits != 0) return p + std::countr_zero(hits) / 8;
        p += 8;
      }
    }
    return scan_plain(p);
  }

  const char* scan_plain(const char* p) const {
    const char* const end = end_;
    const bool* const stop = stop_.data();
    while (p < end && !stop[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  // A quoted field at pos_: runs to the next quote that is not doubled (or to the end of the
  // text); text after the closing quote up to the delimiter belongs to the field. Keeps the
  // field's view (or its place in scratch_) at `col` unless that is no_column, and gives the
  // untrimmed content, which is valid until the next call.
  std::string_view read_quoted(std::size_t col) {
    const char* const end = end_;
    const char* p = pos_ + 1;
    const char* piece = p;
    std::size_t scratch_begin = scratch_.size();
    bool copied = false;
    const auto keep_copy = [&] {
      const std::size_t size = scratch_.size() - scratch_begin;
      if (col != no_column) copied_.push_back(Copied{col, scratch_begin, size});
      return std::string_view(scratch_).substr(scratch_begin, size);
    };
    while (true) {
      const void* hit = p < end ? std::memchr(p, '"', static_cast<std::size_t>(end - p)) : nullptr;
      if (!hit) {
        pos_ = end;
        if (!copied) {
          const std::string_view content(piece, static_cast<std::size_t>(end - piece));
          if (col != no_column) views_[col] = detail::trim_cell(content);
          return content;
        }
        scratch_.append(piece, end);
        return keep_copy();
      }
      const char* quote = static_cast<const char*>(hit);
      if (quote + 1 < end && quote[1] == '"') {
        if (!copied) scratch_begin = scratch_.size();
        scratch_.append(piece, quote + 1);  // keeps one of the two quotes
        copied = true;
        p = quote + 2;
        piece = p;
        continue;
      }
      const char* tail = quote + 1;
      pos_ = scan_plain(tail);
      if (!copied && pos_ == tail) {
        const std::string_view content(piece, static_cast<std::size_t>(quote - piece));
        if (col != no_column) views_[col] = detail::trim_cell(content);
        return content;
      }
      if (!copied) scratch_begin = scratch_.size();
      scratch_.append(piece, quote);
      scratch_.append(tail, pos_);
      return keep_copy();
    }
  }

  const char* begin_;
  const char* end_;
  const char* pos_ = nullptr;
  char delimiter_;
  bool check_utf8_;
  bool quoting_;
  std::uint64_t last_kept_;
  std::uint64_t delimiter_x8_ = detail::bytes_of(static_cast<unsigned char>(delimiter_));
  std::array<bool, 256> stop_{};
  std::vector<std::string_view> views_;
  std::size_t fields_ = 0;
  std::string scratch_;
  std::vector<Copied> copied_;
  bool all_empty_ = true;
  bool utf8_ok_ = true;
};

std::uint64_t last_column(const CsvMapping& m) {
  std::uint64_t last = std::max({m.time, m.lat, m.lon, m.value});
  for (const auto& col : {m.height, m.signal, m.range, m.satellites, m.scanning})
    if (col) last = std::max(last, *col);
  return last;
}

std::optional<double> optional_number(const Records& rec, const std::optional<std::uint64_t>& col) {
  if (!col) return std::nullopt;
  return number(rec.field(*col));
}

std::string with_warnings(std::string_view message, const Skipped& skipped) {
  std::string out(message);
  out.append(detail::joined_warnings(skipped));
  return out;
}

// Lines as the dialog sees them: cut at LF, one CR before it dropped; the first `limit` that
// are not blank.
std::vector<std::string_view> non_blank_lines(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < limit) {
    const std::size_t lf = text.find('\n', pos);
    std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!olvix::detail::is_blank(line)) out.push_back(line);
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }
  return out;
}

constexpr std::size_t guess_lines = 10;

}  // namespace

void write(json::Writer& w, const CsvPreview& preview) {
  w.begin_object();
  w.key("delimiter");
  std::string delimiter;
  text::append_utf8(delimiter, preview.delimiter);
  w.string(delimiter);
  w.key("rows");
  w.begin_array();
  for (const auto& row : preview.rows) {
    w.begin_array();
    for (const auto& cell : row) w.string(cell);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

std::expected<Readings, ParseError> parse(std::string_view text, const CsvMapping& mapping,
                                          std::int32_t offset_seconds) {
  if (mapping.delimiter > 0xFF) return std::unexpected(ParseError::message(std::string(texts::csv_bad_delimiter)));
  const char delimiter = static_cast<char>(static_cast<unsigned char>(mapping.delimiter));
  const datetime::Pattern pattern(mapping.time_format);
  // An ASCII delimiter never cuts a UTF-8 character; a byte from 0x80 up can.
  const bool check_utf8 = static_cast<unsigned char>(delimiter) >= 0x80;
  Records records(text, delimiter, last_column(mapping), check_utf8);

  Readings out;
  std::size_t lines = detail::count_lines(text);
  if (lines == 1) lines += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  out.measurements.reserve(lines);
  Skipped skipped;
  std::uint64_t record_no = 0;
  std::uint64_t counted = 0;
  detail::TimeMemo last_time;

  while (records.next()) {
    ++record_no;
    if (record_no <= mapping.skip_rows) continue;
    if (!records.utf8_ok()) {
      ++counted;
      skipped.broken(record_no, texts::csv_not_text);
      continue;
    }
    if (records.all_empty()) continue;
    ++counted;

    const std::string_view time_cell = records.field(mapping.time);
    std::optional<datetime::Instant> utc = last_time.find(time_cell);
    if (!utc) {
      const std::optional<datetime::NaiveDateTime> local = pattern.parse(time_cell);
      if (!local) {
        skipped.broken_with(record_no, [&] {
          std::string reason = "время «";
          reason.append(time_cell);
          reason.append("» не подходит под «");
          reason.append(mapping.time_format);
          reason.append("»");
          return reason;
        });
        continue;
      }
      utc = detail::to_utc(*local, offset_seconds);
      if (!utc) {
        skipped.broken(record_no, texts::time_out_of_range);
        continue;
      }
      last_time.keep(time_cell, *utc);
    }
    const std::optional<double> lat = number(records.field(mapping.lat));
    const std::optional<double> lon = number(records.field(mapping.lon));
    const std::optional<double> value = number(records.field(mapping.value));
    if (!lat || !lon || !value) {
      skipped.broken(record_no, texts::csv_bad_numbers);
      continue;
    }
    if (*lat == 0 && *lon == 0) {
      ++skipped.no_coords;
      continue;
    }
    if (std::fabs(*lat) > 90 || std::fabs(*lon) > 180) {
      skipped.broken_with(record_no, [&] { return detail::off_earth_reason(*lat, *lon); });
      continue;
    }

    measurement::Measurement& m = out.measurements.emplace_back();
    m.seq = counted;
    m.time = *utc;
    m.lat = *lat;
    m.lon = *lon;
    m.value = *value;
    m.unit = mapping.unit;
    m.height = optional_number(records, mapping.height);
    m.signal = optional_number(records, mapping.signal);
    m.range = optional_number(records, mapping.range);
    if (const auto v = optional_number(records, mapping.satellites)) m.satellites = detail::clamp_to_u32(*v);
    if (const auto v = optional_number(records, mapping.scanning)) m.scanning = *v != 0;
  }

  if (out.measurements.empty()) return std::unexpected(ParseError::message(with_warnings(texts::csv_no_readings, skipped)));
  // Every broken row is counted, so 2 * broken > counted reads broken > counted - broken.
  if (skipped.broken_rows > counted - skipped.broken_rows)
    return std::unexpected(ParseError::message(with_warnings(texts::csv_mostly_broken, skipped)));
  out.warnings = Skipped::into_warnings(std::move(skipped));
  return out;
}

char32_t guess_delimiter(std::string_view text) {
  const std::vector<std::string_view> lines = non_blank_lines(text, guess_lines);
  char32_t best = U',';
  std::size_t best_count = 0;
  for (const char candidate : {',', ';', '\t', '|'}) {
    std::size_t pieces = 0;
    bool same = true;
    for (const std::string_view line : lines) {
      const auto count = static_cast<std::size_t>(std::count(line.begin(), line.end(), candidate)) + 1;
      if (pieces == 0) pieces = count;
      else if (count != pieces) same = false;
    }
    if (same && pieces > 1 && pieces > best_count) {
      best = static_cast<char32_t>(candidate);
      best_count = pieces;
    }
  }
  return best;
}

CsvPreview preview(std::string_view text, std::size_t count) {
  CsvPreview out;
  out.delimiter = guess_delimiter(text);
  const char delimiter = static_cast<char>(out.delimiter);
  for (const std::string_view line : non_blank_lines(text, count)) {
    std::vector<std::string>& row = out.rows.emplace_back();
    std::size_t pos = 0;
    while (true) {
      const std::size_t cut = line.find(delimiter, pos);
      row.emplace_back(olvix::detail::trim(line.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos)));
      if (cut == std::string_view::npos) break;
      pos = cut + 1;
    }
  }
  return out;
}

}  // namespace olvix::devices::csv_mapped
