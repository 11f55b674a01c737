#include "olvix/core/tracks/shp.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#include "tracks/positions.hpp"

namespace olvix::tracks {
namespace {

constexpr std::size_t header_bytes = 100;
constexpr std::size_t record_header_bytes = 8;
constexpr std::size_t point_bytes = 16;

// Every read names an absolute offset and checks it against the end of the file, never
// against the lengths the file states about itself.
class Bytes {
 public:
  explicit Bytes(std::string_view data) : data_(data) {}
  std::uint64_t size() const { return data_.size(); }
  bool fits(std::uint64_t offset, std::uint64_t count) const {
    return offset <= data_.size() && count <= data_.size() - offset;
  }
  std::int32_t be_i32(std::uint64_t offset) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(data_[offset + static_cast<std::uint64_t>(i)]);
    return static_cast<std::int32_t>(v);
  }
  std::int32_t le_i32(std::uint64_t offset) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data_[offset + static_cast<std::uint64_t>(i)]);
    return static_cast<std::int32_t>(v);
  }
  double le_f64(std::uint64_t offset) const {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data_[offset + static_cast<std::uint64_t>(i)]);
    return std::bit_cast<double>(v);
  }
  Position point(std::uint64_t offset) const { return {le_f64(offset), le_f64(offset + 8)}; }

 private:
  std::string_view data_;
};

// A signed count at `offset`, 0 when it lies beyond the file or is negative.
std::uint64_t count_at(const Bytes& b, std::uint64_t offset) {
  if (!b.fits(offset, 4)) return 0;
  return static_cast<std::uint64_t>(std::max(0, b.le_i32(offset)));
}

// How many more bytes the records may read. Reads run to the end of the file rather than of
// the record, so records (and parts) may read the same bytes again: a small file of records
// each claiming the rest of it would cost time and memory quadratic in its size. A sound file
// reads each of its bytes after the header at most once as a part index or a point, so that
// is the budget; once a read finds it spent, the reading ends like a record cut short.
class Budget {
 public:
  explicit Budget(std::uint64_t file_bytes) : left_(file_bytes - header_bytes) {}
  bool take(std::uint64_t bytes) {
    if (bytes > left_) {
      spent_ = true;
      return false;
    }
    left_ -= bytes;
    return true;
  }
  bool spent() const { return spent_; }

 private:
  std::uint64_t left_;
  bool spent_ = false;
};

// False when the file holds more positions than the cap.
bool read_parts(const Bytes& b, std::uint64_t content, Budget& budget, detail::PositionCount& count, Raw& raw) {
  const std::uint64_t parts = count_at(b, content + 36);
  const std::uint64_t points = count_at(b, content + 40);
  const std::uint64_t index_at = content + 44;
  const std::uint64_t points_at = index_at + 4 * parts;
  auto start_of = [&](std::uint64_t part) -> std::uint64_t {
    return static_cast<std::uint64_t>(std::max(0, b.le_i32(index_at + 4 * part)));
  };
  for (std::uint64_t part = 0; part < parts && b.fits(index_at + 4 * part, 4) && budget.take(4); ++part) {
    const std::uint64_t start = start_of(part);
    std::uint64_t end = points;
    if (part + 1 < parts && b.fits(index_at + 4 * (part + 1), 4)) end = std::min(points, start_of(part + 1));
    Polyline line;
    for (std::uint64_t k = start; k < end && b.fits(points_at + point_bytes * k, point_bytes) && budget.take(point_bytes); ++k) {
      // A part of two points is kept: from then on each point counts.
      if (line.size() >= 1 && !count.fits(line.size() + 1)) return false;
      line.push_back(b.point(points_at + point_bytes * k));
    }
    if (line.size() >= 2) {
      count.add(line.size());
      raw.lines.push_back(std::move(line));
    }
  }
  return true;
}

bool read_multipoint(const Bytes& b, std::uint64_t content, Budget& budget, detail::PositionCount& kept, Raw& raw) {
  if (!b.fits(content + 36, 4)) return true;
  std::int32_t count = b.le_i32(content + 36);
  if (count <= 0) return true;
  const std::uint64_t points_at = content + 40;
  for (std::uint64_t k = 0; k < static_cast<std::uint64_t>(count) && b.fits(points_at + point_bytes * k, point_bytes) &&
                            budget.take(point_bytes);
       ++k) {
    if (!kept.fits(1)) return false;
    kept.add(1);
    raw.points.push_back(b.point(points_at + point_bytes * k));
  }
  return true;
}

}  // namespace

std::expected<Raw, TrackError> shp(std::string_view data) {
  const Bytes b(data);
  if (b.size() < header_bytes || b.be_i32(0) != 9994) return std::unexpected(TrackError::invalid("Это не шейп-файл (.shp)."));
  Raw raw;
  Budget budget(b.size());
  detail::PositionCount kept;
  std::uint64_t offset = header_bytes;
  // A spent budget ends the reading like a record cut short: what was read stays.
  while (b.fits(offset, record_header_bytes) && !budget.spent()) {
    std::int32_t words = b.be_i32(offset + 4);
    if (words < 0) break;
    const std::uint64_t content = offset + record_header_bytes;
    const std::uint64_t content_end = content + 2 * static_cast<std::uint64_t>(words);
    if (content_end > b.size()) break;
    offset = content_end;
    if (!b.fits(content, 4)) continue;
    std::int32_t type = b.le_i32(content);
    switch (type) {
      case 0:
        break;
      case 1:
      case 11:
      case 21:
        if (b.fits(content + 4, point_bytes) && budget.take(point_bytes)) {
          if (!kept.fits(1)) return std::unexpected(detail::too_many_positions());
          kept.add(1);
          raw.points.push_back(b.point(content + 4));
        }
        break;
      case 3:
      case 13:
      case 23:
      case 5:
      case 15:
      case 25:
        if (!read_parts(b, content, budget, kept, raw)) return std::unexpected(detail::too_many_positions());
        break;
      case 8:
      case 18:
      case 28:
        if (!read_multipoint(b, content, budget, kept, raw)) return std::unexpected(detail::too_many_positions());
        break;
      default:
        return std::unexpected(TrackError::invalid(fmt::format("Тип фигур {} в шейп-файле не поддерживается.", type)));
    }
  }
  return raw;
}

}  // namespace olvix::tracks
